#pragma once
// The clip store: clipdata.xml in the data folder, one "data" element per clip.
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <pugixml.hpp>

struct TPvClipListRec;
class TFolderGuard;
class TFolderListing;
class QTimer;
struct TPreparedClip;
class TAtomicFile;

class TVMXMLManager {
public:
  TVMXMLManager();
  ~TVMXMLManager();

  int8_t Initialize();
  int8_t LoadXML();
  static bool HasChildren(const pugi::xml_node& node);
  int8_t ReadClip(TPvClipListRec& entry, int index);
  // Whether the last ReadClip found the clip's content file (one look at the
  // file serves the check of its path and the clip list's check that it exists).
  bool LastFilePresent() const { return FLastFilePresent; }
  // While on, ReadClip learns whether content files exist from one listing of
  // the data folder taken when it is turned on, not from a look at each file:
  // for a load, while nothing else writes the folder.
  void SetLoadListing(bool on);
  // The data folder as ReadClip resolved it (with the listing while it is on);
  // null before the first ReadClip or SetLoadListing of a load.
  const TFolderGuard* LoadGuard() const;
  // The leftover files in folder that start-up found on its thread, as the
  // elements list them, while the load's listing of folder is that thread's;
  // null otherwise.
  const std::vector<QString>* PreloadedLeftovers(const QString& folder) const;
  int8_t WriteClip(TPvClipListRec& entry);
  // after: a written file the store is about to name (a clip's new content
  // file), committed here together with clipdata.xml: both are flushed, and
  // clipdata.xml takes the old one's place only once after is durable
  // (CommitAfter). When after's commit fails nothing is saved and nothing
  // logged: 1. A save that fails before its commit leaves after uncommitted.
  int8_t WriteClip(TPvClipListRec& entry, TAtomicFile* after);
  int8_t SaveXML(TAtomicFile* after = nullptr);
  QString GetXMLFileName() const;

  // Many changes, one durable save: while a batch is open SaveXML only notes
  // that the file must be written, and the outermost EndBatch writes it once
  // (with SaveXML's own log line). Returns SaveXML's result, 0 when nothing
  // was asked for.
  void BeginBatch();
  // Removes a data element from the clip element.
  void RemoveClipElement(const pugi::xml_node& element);
  int8_t EndBatch();
  bool InBatch() const { return FBatch > 0; }

  // The value of the attribute called name (exact case), the last one when
  // several match; empty when there is none.
  static QString GetAttributeText(const pugi::xml_object_range<pugi::xml_attribute_iterator>& attributes,
                                  const QString& name);
  // Empty for a missing value.
  static QString VariantToText(const char* value);

  // True once a document has been parsed; a damaged file leaves it false for
  // the run, so that nothing overwrites that file.
  bool IsActive() const { return FActive; }
  // True when a clip written now reaches the file: a document is loaded and
  // has its clip element.
  bool CanStore() const { return FActive && FClipNode; }

  pugi::xml_node FClipNode;  // the clip element; empty until LoadXML finds it

private:
  pugi::xml_node ChildAt(int index);
  // The file's bytes of the whole document: each top-level node printed and
  // encoded on its own (a document type can then never put the markup
  // scanner out of step for the clips). With repair, a comment, instruction
  // or document type that cannot be written is dropped; anything else that
  // cannot be written throws.
  void EncodeDocument(std::string& bytes, bool repair);

  std::unique_ptr<pugi::xml_document> FDocument;
  pugi::xml_node FCursor;  // the child at FCursorIndex (none for -1)
  int FCursorIndex = -1;
  bool FCursorValid = false;
  std::unique_ptr<TFolderGuard> FGuard;  // the data folder, resolved once per load
  bool FActive = false;
  bool FLastFilePresent = false;
  QString FReadLine;  // the log line of a clip read, made once per load
  // The clips start-up read on its thread, in order, and the listing they
  // were read with; ReadClip takes each while the load's listing is that one.
  std::vector<TPreparedClip> FPrepared;
  size_t FPreparedNext = 0;
  std::shared_ptr<const TFolderListing> FPreparedListing;
  std::vector<QString> FLeftovers;
  bool FHaveLeftovers = false;
  void ReleasePrepared();
  int FBatch = 0;
  bool FSavePending = false;
  std::string FSaveText;   // the last save's UTF-8 text and file bytes, kept for their storage
  std::string FSaveBytes;  // while saves follow each other (see KeepSaveBuffersForAWhile)
  static constexpr int kSaveBuffersKeptMs = 5000;
  std::unique_ptr<QTimer> FReleaseTimer;
  void KeepSaveBuffersForAWhile();
};

// The thumbnail of a bitmap clip that has none to show: 200 by 22, white
// inside a one-pixel black frame.
QImage PlaceholderThumbnail();

// A clip's display text as the file holds it: characters XML 1.0 forbids
// become U+FFFD.
std::string ContentForXml(const QString& text);
// A stored FileName the program may use: one outside the data folder is
// taken to be the file of the same name inside it (a data folder moved),
// or else none (the clip then goes, as a clip whose file is gone).
QString ContainedFileName(const QString& stored, const TFolderGuard& guard, bool& present);

TVMXMLManager* GetXMLManager();
void FreeXMLManager();

// clipdata.xml's text (decoded to UTF-8) parsed the way every reader of the
// store parses it: a clip nested deeper than a clip of ours can be is removed
// (one node at a time), text nodes that hold no character go, and the
// declaration names the encoding the file is written in. The text is freed
// once parsed. False when it does not parse; throws for a declaration that
// does not.
struct TStoreParse {
  std::unique_ptr<pugi::xml_document> Document;
  size_t DroppedDeep = 0;  // clips removed for their depth
};
bool ParseStoreText(std::string& text, TStoreParse& parsed);
// The clip element of a parsed store (the first velmorant element's); none
// when it has none.
pugi::xml_node StoreClipElement(const pugi::xml_document& document);
// The bytes a save writes for document: each top-level node printed and
// encoded on its own, ending in a line break. Markup beside the root must
// read back as itself and needs no character reference; with repair such
// markup (and comments or instructions in the root the encoding cannot hold)
// is dropped, counted in dropped; anything else that cannot be written
// throws. scratch is storage for the UTF-8 text.
void EncodeStoreDocument(pugi::xml_document& document, std::string& bytes, std::string& scratch, bool repair,
                         size_t* dropped = nullptr);
// Whether a save could write document now (with repair, once what cannot be
// written is dropped, which changes the document). Never throws.
bool CheckStoreDocument(pugi::xml_document& document, bool repair, size_t* dropped = nullptr);

// The log lines of a load that dropped markup or clips (none for 0).
void LogStoreLoadDrops(size_t markup, size_t deep);

// Start-up: reads clipdata.xml of folder (the data folder as GetDataFolder
// names it, ending in "/") and lists folder on a thread of its own, while the
// toolkit and the windows are made. The first LoadXML of that file takes the
// reading instead of reading the file again, and its load's listing of the
// folder is that one; a load of another folder reads for itself.
void StartStorePreload(const QString& folder);
// The preloaded listing of folder (null when there is none, or it is of
// another folder); the preload is over after this.
std::shared_ptr<const TFolderListing> TakePreloadedListing(const QString& folder);

// One batch of the clip store for a scope; the save runs when it ends, also
// when the scope is left by an exception.
class TXmlSaveBatch {
public:
  explicit TXmlSaveBatch(TVMXMLManager* manager) : FManager(manager) { FManager->BeginBatch(); }
  ~TXmlSaveBatch() { FManager->EndBatch(); }
  TXmlSaveBatch(const TXmlSaveBatch&) = delete;
  TXmlSaveBatch& operator=(const TXmlSaveBatch&) = delete;

private:
  TVMXMLManager* FManager;
};
