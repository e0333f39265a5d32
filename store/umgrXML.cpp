#include "store/umgrXML.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "store/PvClipListRec.h"
#include "diag/OperationLog.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/OwnFile.h"
#include "store/DataFolderGuard.h"
#include "store/Leftovers.h"
#include "store/XmlCharset.h"
#include "store/XmlTree.h"
#include "store/umgrIni.h"
#include "sys/uVMSystem.h"

struct TPreparedClip;

namespace {
TVMXMLManager* g_xmlManager = nullptr;

// The document the store starts from when there is no file yet.
constexpr char kInitialDocument[] =
    "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\r\n<velmorant>\r\n<clip></clip>\r\n</velmorant>";

// A clip as the store writes it is three levels deep (data, Content, its
// text); one nested far deeper is no clip of ours, and removing or copying
// it later would cost a stack frame per level.
constexpr size_t kMaxClipDepth = 32;

// Whitespace-only text between elements is dropped, so the clip element's
// children are exactly its data elements; comments, processing instructions
// and a document type that someone put in the file are kept for the next save.
constexpr unsigned kParseFlags =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;

class EStoreError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TStringWriter : pugi::xml_writer {
  std::string Text;
  void write(const void* data, size_t size) override { Text.append(static_cast<const char*>(data), size); }
};

// clipdata.xml read, decoded, parsed and checked that a save can write it.
struct TStoreRead {
  bool Ok = false;
  std::unique_ptr<pugi::xml_document> Document;
  // Each child of the clip element read as ReadClip reads it, against
  // PreparedWith, the listing of the data folder it was read with.
  std::vector<TPreparedClip> Clips;
  std::shared_ptr<const TFolderListing> PreparedWith;
  // The leftover files of that listing, as the elements list them.
  std::vector<QString> Leftovers;
  bool HaveLeftovers = false;
  // Clips dropped for markup nested deeper than kMaxClipDepth.
  size_t DroppedDeep = 0;
  // Comments, instructions and document types dropped because no save could
  // write them so that they read back.
  size_t DroppedMarkup = 0;
};
TStoreRead ReadStoreFile(const QString& fileName);
// The reading start-up made on its own thread, when it is of fileName.
std::optional<TStoreRead> TakePreloadedRead(const QString& fileName);

// The file was read in the encoding its declaration names, as the reader
// parses the declaration; the writer must name and use the same one. An
// encoding the writer cannot keep every character in becomes the store's
// own, euc-kr. Throws for a declaration that does not parse.
void AgreeOnEncoding(pugi::xml_document& document, std::string encoding) {
  if (!IsWritableXmlEncoding(encoding)) encoding = "euc-kr";
  bool first = true;
  for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_declaration) continue;
    while (pugi::xml_attribute old = child.attribute("encoding")) child.remove_attribute(old);
    if (first && !encoding.empty()) {
      const pugi::xml_attribute version = child.attribute("version");
      pugi::xml_attribute added = version ? child.insert_attribute_after("encoding", version) : child.prepend_attribute("encoding");
      added.set_value(encoding.c_str());
    }
    first = false;
  }
}

// Removes the comments and processing instructions under element that the
// encoding cannot hold (a character reference is no help there).
size_t DropUnwritableMarkup(pugi::xml_node element, const std::string& encoding) {
  std::vector<pugi::xml_node> unwritable;
  std::string scratch;
  TStringWriter printed;
  for (pugi::xml_node node = element.first_child(); node;) {
    if (node.type() == pugi::node_comment || node.type() == pugi::node_pi) {
      printed.Text.clear();
      node.print(printed, "", pugi::format_raw, pugi::encoding_utf8);
      try {
        EncodeXmlText(printed.Text, encoding, scratch);
      } catch (const EXmlCharsetError&) {
        unwritable.push_back(node);
      }
    }
    // Depth first through the whole subtree.
    if (node.first_child()) { node = node.first_child(); continue; }
    while (node && node != element && !node.next_sibling()) node = node.parent();
    if (!node || node == element) break;
    node = node.next_sibling();
  }
  for (pugi::xml_node& node : unwritable) node.parent().remove_child(node);
  return unwritable.size();
}

// A node beside the root element (a document type, comment or instruction)
// as printed must read back as itself: pugixml reads some malformed document
// types that it then prints as something else.
bool ReadsBackAsItself(const pugi::xml_node& node, const std::string& printed) {
  if (node.type() == pugi::node_declaration) {
    // Read by the file's own declaration reader, which is stricter than pugixml.
    try {
      return ParseXmlDeclaration(printed).Present;
    } catch (const EXmlCharsetError&) {
      return false;
    }
  }
  pugi::xml_document check;
  const std::string text = printed + "<r/>";
  if (!check.load_buffer(text.data(), text.size(), kParseFlags, pugi::encoding_utf8)) return false;
  const pugi::xml_node first = check.first_child();
  return first.type() == node.type() && std::strcmp(first.name(), node.name()) == 0 &&
         std::strcmp(first.value(), node.value()) == 0 && first.next_sibling() == check.document_element();
}

// A decimal attribute value; 0 when it is missing or not a whole number that fits.
int32_t DecimalOrZero(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  return ok ? value : 0;
}

// The same for a stored value; the plain digits every save writes are read
// without a string, anything else the way above.
int32_t DecimalOrZero(const char* value) {
  if (!value) return 0;
  int32_t number = 0;
  int digits = 0;
  for (const char* c = value; *c; ++c, ++digits) {
    if (*c < '0' || *c > '9' || digits == 9) return DecimalOrZero(TVMXMLManager::VariantToText(value));
    number = number * 10 + (*c - '0');
  }
  return digits > 0 ? number : 0;
}

QByteArray Utf8(const QString& text) { return text.toUtf8(); }

// The data of the "Content" element: its text and CDATA children joined (a
// text that ends a CDATA section, or a character the file's encoding lacks,
// is stored across several of them). Any other kind of child is an error.
QString ContentText(const pugi::xml_node& content) {
  std::string text;
  for (pugi::xml_node child = content.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata)
      throw EStoreError("the Content element holds something other than text");
    text += child.value();
  }
  return TextFromUtf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}



// A hand-edited file may repeat an attribute. A read takes the last one, so
// the write goes there, and the earlier ones, which nothing reads, are
// dropped: the file is then well-formed again.
void SetAttribute(pugi::xml_node& element, const char* name, const QByteArray& value) {
  pugi::xml_attribute attribute = element.attribute(name);
  for (pugi::xml_attribute later = attribute.next_attribute(); attribute && later; later = later.next_attribute()) {
    if (std::strcmp(later.name(), name) != 0) continue;
    element.remove_attribute(attribute);
    attribute = later;
  }
  if (!attribute) attribute = element.append_attribute(name);
  if (!attribute || !attribute.set_value(value.constData())) throw EStoreError("cannot set an attribute");
}
}  // namespace

// The clip text as XML may hold it: characters that XML 1.0 forbids (control
// characters other than tab and line breaks, U+FFFE, U+FFFF, lone surrogates)
// become U+FFFD, so that other XML tools still read the file.
std::string ContentForXml(const QString& text) {
  const auto forbidden = [](char16_t u) { return (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF; };
  bool plain = true;
  for (qsizetype i = 0; i < text.size() && plain; ++i) {
    const char16_t u = text.at(i).unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode()))
      ++i;
    else
      plain = !QChar::isSurrogate(u) && !forbidden(u);
  }
  if (plain) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
  }
  QString clean;
  clean.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const char16_t u = c.unicode();
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      clean.append(c);
      clean.append(text.at(++i));
    } else if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF || (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)) {
      clean.append(QChar(0xFFFD));
    } else {
      clean.append(c);
    }
  }
  const QByteArray utf8 = clean.toUtf8();
  return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

// A stored FileName the program may use. A name outside the data folder
// (a copied or hand-edited file) is never used as it stands: when a file of
// the same name sits in the data folder, the clip is taken to be that one (a
// data folder moved to another place); otherwise the clip has no content
// file, and the clip list drops it as it drops any clip whose file is gone.
QString ContainedFileName(const QString& stored, const TFolderGuard& guard, bool& present) {
  present = false;
  if (stored.isEmpty() || guard.Contains(stored, &present)) return stored;
  const int cut = static_cast<int>(std::max(stored.lastIndexOf(QLatin1Char('/')), stored.lastIndexOf(QLatin1Char('\\'))));
  const QString leaf = stored.mid(cut + 1);
  if (leaf.isEmpty() || leaf == QLatin1String(".") || leaf == QLatin1String("..")) return {};
  const QString moved = guard.Folder() + leaf;
  if (guard.Contains(moved, &present) && present) return moved;
  return {};
}

// What ReadClip takes from a data element, without the thumbnail: the same
// reading on the start-up thread and in ReadClip.
struct TClipFields {
  QString FileName;
  bool Present = false;
  uint8_t Type = 0;
  std::array<int32_t, 3> ShortCuts{};
  bool HasContent = false;
  bool ContentBad = false;  // the Content element holds something other than text
  QString Content;
};

static void ReadClipFields(const pugi::xml_node& node, const TFolderGuard& guard, TClipFields& fields) {
  // One walk over the attributes; where a name repeats, the last one counts.
  enum { aFileName, aType, aCopy, aCut, aPaste, aCount };
  static constexpr const char* kNames[aCount] = {"FileName", "Type", "ShortCutCopy", "ShortCutCut", "ShortCutPaste"};
  const char* values[aCount] = {};
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const char* name = a.name();
    for (int i = 0; i < aCount; ++i)
      if (std::strcmp(name, kNames[i]) == 0) {
        values[i] = a.value();
        break;
      }
  }
  fields.FileName = ContainedFileName(TVMXMLManager::VariantToText(values[aFileName]), guard, fields.Present);
  fields.Type = static_cast<uint8_t>(DecimalOrZero(values[aType]));
  fields.ShortCuts = {DecimalOrZero(values[aCopy]), DecimalOrZero(values[aCut]), DecimalOrZero(values[aPaste])};
  const pugi::xml_node first = node.first_child();
  fields.HasContent = first && std::strcmp(first.name(), "Content") == 0;
  if (!fields.HasContent) return;
  try {
    fields.Content = ContentText(first);
  } catch (const EStoreError&) {
    fields.ContentBad = true;
  }
}

// A data element as the start-up thread read it, for ReadClip.
struct TPreparedClip {
  const void* Node = nullptr;  // the element read
  bool Ok = false;             // false: ReadClip reads it itself
  TClipFields Fields;
};

// 200 by 22, white inside a one-pixel black frame.
QImage PlaceholderThumbnail() {
  QImage image(200, 22, QImage::Format_RGB32);
  image.fill(Qt::white);
  const QRgb black = qRgb(0, 0, 0);
  for (int x = 0; x < image.width(); ++x) {
    image.setPixel(x, 0, black);
    image.setPixel(x, image.height() - 1, black);
  }
  for (int y = 0; y < image.height(); ++y) {
    image.setPixel(0, y, black);
    image.setPixel(image.width() - 1, y, black);
  }
  return image;
}

TVMXMLManager::TVMXMLManager() { Initialize(); }

TVMXMLManager::~TVMXMLManager() {
  FClipNode = pugi::xml_node();
  FDocument.reset();
}

int8_t TVMXMLManager::Initialize() {
  FCursorValid = false;
  try {
    FClipNode = pugi::xml_node();
    FActive = false;
    FDocument = std::make_unique<pugi::xml_document>();
    WriteLog(0, 0, QCoreApplication::translate("umgrXML", "XML Manager 초기화를 정상적으로 수행하였습니다."));
    return 0;
  } catch (...) {
    WriteLog(2, -15, QCoreApplication::translate("umgrXML", "XML Manager 초기화 중 에러가 발생하였습니다."));
    return -15;
  }
}

int8_t TVMXMLManager::LoadXML() {
  FCursorValid = false;
  FGuard.reset();  // the data folder is resolved again for the clips of this load
  FReadLine = QString();  // and the line of each clip read is made again (a translation may have changed)
  ReleasePrepared();
  try {
    FClipNode = pugi::xml_node();
    FActive = false;
    if (!FDocument) throw EStoreError("no document");
    FDocument->reset();

    const QString fileName = GetXMLFileName();
    std::optional<TStoreRead> read = TakePreloadedRead(fileName);
    if (!read) read = ReadStoreFile(fileName);
    if (!read->Ok) throw EStoreError("clipdata.xml cannot be loaded");
    FDocument = std::move(read->Document);
    // What loads must save was found out while reading, while the file on
    // disk is still whole; those bytes are not kept (a large store's are
    // megabytes, and the first save makes its own).
    FPrepared = std::move(read->Clips);
    FPreparedNext = 0;
    FPreparedListing = std::move(read->PreparedWith);
    FLeftovers = std::move(read->Leftovers);
    FHaveLeftovers = read->HaveLeftovers;
    FActive = true;
    LogStoreLoadDrops(read->DroppedMarkup, read->DroppedDeep);

    for (pugi::xml_node child = FDocument->first_child(); child; child = child.next_sibling()) {
      if (child.type() == pugi::node_element && std::strcmp(child.name(), "velmorant") == 0) {
        FClipNode = child.child("clip");
        break;
      }
    }
  } catch (...) {
    // A file that does not parse stays as it is on disk: with no active
    // document there is nothing SaveXML could write over it.
    if (FDocument) FDocument->reset();
    FActive = false;
    FClipNode = pugi::xml_node();
    WriteLog(2, -18, QCoreApplication::translate("umgrXML", "XML 로드 중 에러가 발생하였습니다."));
    return -18;
  }
  if (!FClipNode) return -18;
  WriteLog(0, 0, QCoreApplication::translate("umgrXML", "XML로드를 정상적으로 수행하였습니다."));
  return 0;
}

void LogStoreLoadDrops(size_t markup, size_t deep) {
  if (markup > 0)
    WriteLog(2, -18, QCoreApplication::translate("umgrXML", "clipdata.xml 의 주석, 처리 명령, 문서 형식 %1 개는 저장할 수 없어 버렸습니다.")
                         .arg(markup));
  if (deep > 0)
    WriteLog(2, -18, QCoreApplication::translate("umgrXML", "clipdata.xml 의 클립 %1 개는 너무 깊이 중첩되어 있어 버렸습니다.")
                         .arg(deep));
}

bool TVMXMLManager::HasChildren(const pugi::xml_node& node) { return node && node.first_child(); }

int8_t TVMXMLManager::ReadClip(TPvClipListRec& entry, int index) {
  FLastFilePresent = false;
  try {
    pugi::xml_node node = ChildAt(index);
    entry.XmlNode = node;
    if (node) {
      if (!FGuard) FGuard = std::make_unique<TFolderGuard>(TINIManager::GetDataFolder());
      TClipFields fields;
      // Start-up read the elements on its thread against the same listing.
      TPreparedClip* prepared = nullptr;
      if (FPreparedNext < FPrepared.size() && FPrepared[FPreparedNext].Node == node.internal_object() &&
          FGuard->Listing() && FGuard->Listing() == FPreparedListing.get())
        prepared = &FPrepared[FPreparedNext++];
      if (prepared && prepared->Ok)
        fields = std::move(prepared->Fields);
      else
        ReadClipFields(node, *FGuard, fields);
      FLastFilePresent = fields.Present;
      entry.FileName = std::move(fields.FileName);
      entry.ClipType = fields.Type;
      entry.ShortCuts = fields.ShortCuts;
      if (fields.ContentBad) throw EStoreError("the Content element holds something other than text");
      if (fields.HasContent) entry.Content = std::move(fields.Content);

      if (entry.ClipType == 1) {
        if (!entry.Bitmap) entry.Bitmap = std::make_unique<QImage>();
        const QString thumbnail = entry.FileName + QStringLiteral(".bmp");
        bool present = false;
        if (!entry.FileName.isEmpty() && FGuard->Contains(thumbnail, &present) && present) {
          QImage image;
          QFile file(thumbnail);
          if (OpenOwnFile(file) && image.load(&file, "BMP"))
            *entry.Bitmap = std::move(image);
          else if (FGuard->Listing() && !QFileInfo(thumbnail).isFile())
            *entry.Bitmap = PlaceholderThumbnail();  // gone since the listing (a dropped clip of the same name took it)
          else
            throw EStoreError("cannot read the thumbnail");
        } else {
          *entry.Bitmap = PlaceholderThumbnail();
        }
      }
    }
    // The same text for every clip of a load: made once, shared by the rows.
    if (FReadLine.isNull()) FReadLine = QCoreApplication::translate("umgrXML", "XML ClipArtData 읽기를 정상적으로 수행하였습니다.");
    WriteLog(0, 0, FReadLine);
    return 0;
  } catch (...) {
    WriteLog(2, -16, QCoreApplication::translate("umgrXML", "XML ClipArtData 읽기 중 에러가 발생하였습니다."));
    return -16;
  }
}

void TVMXMLManager::ReleasePrepared() {
  std::vector<TPreparedClip>().swap(FPrepared);
  FPreparedNext = 0;
  FPreparedListing.reset();
  std::vector<QString>().swap(FLeftovers);
  FHaveLeftovers = false;
}

const std::vector<QString>* TVMXMLManager::PreloadedLeftovers(const QString& folder) const {
  if (!FHaveLeftovers || !FGuard || FGuard->Folder() != folder || !FGuard->Listing() || FGuard->Listing() != FPreparedListing.get())
    return nullptr;
  return &FLeftovers;
}

void TVMXMLManager::SetLoadListing(bool on) {
  if (!on) {
    if (FGuard) FGuard->DropListing();
    ReleasePrepared();
    return;
  }
  if (!FGuard) FGuard = std::make_unique<TFolderGuard>(TINIManager::GetDataFolder());
  if (std::shared_ptr<const TFolderListing> listing = TakePreloadedListing(FGuard->Folder()))
    FGuard->AdoptListing(std::move(listing));
  else
    FGuard->TakeListing();
}

const TFolderGuard* TVMXMLManager::LoadGuard() const { return FGuard.get(); }

// The start-up load reads the children in order, and the clip list may
// remove the element just read before it asks for the next position. The
// cursor therefore remembers the element before the last one read, which that
// removal leaves in place; anything else that changes the tree goes through
// WriteClip or SaveXML (a deletion always ends in a save), which drop it.
pugi::xml_node TVMXMLManager::ChildAt(int index) {
  if (index < 0) return {};
  pugi::xml_node node;
  int at = 0;
  if (FCursorValid && FCursorIndex < index) {
    node = FCursorIndex < 0 ? FClipNode.first_child() : FCursor.next_sibling();
    at = FCursorIndex + 1;
  } else {
    node = FClipNode.first_child();
  }
  for (; at < index && node; ++at) node = node.next_sibling();
  FCursorValid = static_cast<bool>(node);
  if (node) {
    FCursorIndex = index - 1;
    FCursor = node.previous_sibling();
  }
  return node;
}

int8_t TVMXMLManager::WriteClip(TPvClipListRec& entry) { return WriteClip(entry, nullptr); }

int8_t TVMXMLManager::WriteClip(TPvClipListRec& entry, TAtomicFile* after) {
  FCursorValid = false;
  try {
    if (!entry.XmlNode) {
      if (!FClipNode) throw EStoreError("no clip element");
      entry.XmlNode = FClipNode.append_child("data");
      if (!entry.XmlNode) throw EStoreError("cannot add a data element");
    }
    pugi::xml_node element = entry.XmlNode;
    SetAttribute(element, "FileName", Utf8(entry.FileName));
    SetAttribute(element, "Type", QByteArray::number(entry.ClipType));
    SetAttribute(element, "ShortCutCopy", QByteArray::number(entry.ShortCuts[0]));
    SetAttribute(element, "ShortCutCut", QByteArray::number(entry.ShortCuts[1]));
    SetAttribute(element, "ShortCutPaste", QByteArray::number(entry.ShortCuts[2]));

    const pugi::xml_node first = element.first_child();
    if (first && std::strcmp(first.name(), "Content") == 0) element.remove_child(element.child("Content"));

    pugi::xml_node content = element.append_child("Content");
    pugi::xml_node data = content.append_child(pugi::node_cdata);
    if (!content || !data || !data.set_value(ContentForXml(entry.Content).c_str())) throw EStoreError("cannot write the content");

    if (SaveXML(after) == 1) return 1;
    WriteLog(0, 0, QCoreApplication::translate("umgrXML", "XML ClipArtData 쓰기를 정상적으로 수행하였습니다."));
    return 0;
  } catch (...) {
    WriteLog(2, -17, QCoreApplication::translate("umgrXML", "XML ClipArtData 쓰기 중 에러가 발생하였습니다."));
    return -17;
  }
}

void TVMXMLManager::BeginBatch() { ++FBatch; }

int8_t TVMXMLManager::EndBatch() {
  if (FBatch == 0 || --FBatch > 0 || !FSavePending) return 0;
  FSavePending = false;
  return SaveXML();
}

void TVMXMLManager::RemoveClipElement(const pugi::xml_node& element) {
  // The load's cursor survives the removal of the element it just read, not
  // of the one it remembers.
  if (FCursorValid && element == FCursor) FCursorValid = false;
  if (element.parent() == FClipNode) RemoveXmlSubtree(element);
}

int8_t TVMXMLManager::SaveXML(TAtomicFile* after) {
  if (FBatch > 0) {
    if (after && !after->Commit()) return 1;
    FSavePending = true;
    return 0;
  }
  FCursorValid = false;
  try {
    if (!FActive || !FDocument) throw EStoreError("no document loaded");

    std::string& bytes = FSaveBytes;
    EncodeDocument(bytes, false);

    TAtomicFile file;
    const bool written = file.Open(GetXMLFileName()) && file.Write(bytes.data(), bytes.size());
    if (after) {
      // Only a file on disk is named: when after fails, the old clipdata.xml stays.
      const TOrderedCommit done = written            ? CommitAfter(*after, file)
                                  : after->Commit() ? TOrderedCommit::ThenFailed
                                                    : TOrderedCommit::FirstFailed;
      if (done == TOrderedCommit::FirstFailed) return 1;
      if (done != TOrderedCommit::Done) throw EStoreError(file.ErrorText().toStdString());
    } else if (!written || !file.Commit()) {
      throw EStoreError(file.ErrorText().toStdString());
    }
    KeepSaveBuffersForAWhile();
    WriteLog(0, 0, QCoreApplication::translate("umgrXML", "XML 파일로 저장하기를 정상적으로 실행하였습니다."));
    return 0;
  } catch (...) {
    KeepSaveBuffersForAWhile();
    WriteLog(2, -19, QCoreApplication::translate("umgrXML", "XML 파일로 저장하기 중 에러가 발생하였습니다."));
    return -19;
  }
}

// Saves come in bursts (a capture, a run of edits): the buffers of a large
// store serve the next save of the burst, and go when the store is quiet.
void TVMXMLManager::KeepSaveBuffersForAWhile() {
  if (!QCoreApplication::instance()) return;
  if (!FReleaseTimer) {
    FReleaseTimer = std::make_unique<QTimer>();
    FReleaseTimer->setSingleShot(true);
    FReleaseTimer->setInterval(kSaveBuffersKeptMs);
    QObject::connect(FReleaseTimer.get(), &QTimer::timeout, [this] {
      std::string().swap(FSaveText);
      std::string().swap(FSaveBytes);
    });
  }
  FReleaseTimer->start();
}

void EncodeStoreDocument(pugi::xml_document& document, std::string& bytes, std::string& scratch, bool repair,
                         size_t* dropped) {
  std::string encoding;
  for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_declaration) {
      encoding = XmlWriteEncoding(child.attribute("encoding").value());
      break;
    }
  if (encoding.empty()) encoding = "UTF-8";

  // Top-level nodes each end with a line break, the body has no indentation.
  // The buffers stay with the manager: a large store is saved often, and
  // fresh memory for every save costs more than the copying.
  bytes.clear();
  TStringWriter writer;
  writer.Text.swap(scratch);
  struct TGiveBack {
    std::string& A;
    std::string& B;
    ~TGiveBack() { A.swap(B); }
  } giveBack{scratch, writer.Text};

  bool retried = false;
  for (pugi::xml_node child = document.first_child(); child;) {
    writer.Text.clear();
    child.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    const size_t kept = bytes.size();
    try {
      // Beside the root element a character the encoding lacks has no
      // reference that keeps the markup what it is.
      const bool beside = child.type() != pugi::node_element;
      if (beside && !ReadsBackAsItself(child, writer.Text)) throw EXmlCharsetError("markup that does not read back");
      EncodeXmlText(writer.Text, encoding, bytes, true, !beside);
      bytes += "\r\n";
    } catch (const EXmlCharsetError&) {
      bytes.resize(kept);
      if (!repair || retried) throw;
      if (child.type() == pugi::node_element) {
        // Once more without the comments and instructions inside it that
        // cannot be written; names that cannot be are not repaired.
        const size_t gone = DropUnwritableMarkup(child, encoding);
        if (dropped) *dropped += gone;
        retried = true;
        continue;
      }
      const pugi::xml_node next = child.next_sibling();
      document.remove_child(child);
      if (dropped) ++*dropped;
      child = next;
      continue;
    }
    retried = false;
    child = child.next_sibling();
  }
}

bool ParseStoreText(std::string& text, TStoreParse& parsed) {
  parsed = TStoreParse();
  // The declaration is read before the text goes: the writer names and uses
  // the encoding the reader read.
  const std::string declared = ParseXmlDeclaration(text).Encoding;
  auto document = std::make_unique<pugi::xml_document>();
  // load_buffer parses a copy (in place, pugixml reads a text holding a NUL
  // differently); the text goes at once.
  if (!document->load_buffer(text.data(), text.size(), kParseFlags, pugi::encoding_utf8)) return false;
  std::string().swap(text);
  if (pugi::xml_node clip = StoreClipElement(*document)) parsed.DroppedDeep = DropDeepChildren(clip, kMaxClipDepth);
  DropEmptyText(*document);
  AgreeOnEncoding(*document, declared);
  parsed.Document = std::move(document);
  return true;
}

pugi::xml_node StoreClipElement(const pugi::xml_document& document) {
  for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && std::strcmp(child.name(), "velmorant") == 0) return child.child("clip");
  return {};
}

namespace {
// Reads, decodes and parses; never throws: what fails leaves Ok false.
TStoreRead ParseStoreFile(const QString& fileName) {
  TStoreRead read;
  try {
    // Plain system calls: this runs on a thread that must not own Qt objects.
    std::string text;
    const int fd = OpenOwnFile(fileName, O_RDONLY);
    if (fd >= 0) {
      std::string bytes;
      struct stat st {};
      if (fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
      char chunk[65536];
      ssize_t n = 0;
      while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) bytes.append(chunk, static_cast<size_t>(n));
      ::close(fd);
      if (n < 0) return read;
      text = DecodeXmlFile(bytes);
    } else if (errno == ENOENT) {
      text = kInitialDocument;
    } else {
      return read;
    }
    TStoreParse parsed;
    if (!ParseStoreText(text, parsed)) return read;
    read.Document = std::move(parsed.Document);
    read.DroppedDeep = parsed.DroppedDeep;
    read.Ok = true;
  } catch (...) {
    read = TStoreRead();
  }
  return read;
}

// Whether a save could write document now (with repair, once what cannot be
// written is dropped, which changes the document). Never throws.
}  // namespace

bool CheckStoreDocument(pugi::xml_document& document, bool repair, size_t* dropped) {
  try {
    std::string bytes, scratch;
    EncodeStoreDocument(document, bytes, scratch, repair, dropped);
    return true;
  } catch (...) {
    return false;
  }
}

namespace {
TStoreRead ReadStoreFile(const QString& fileName) {
  TStoreRead read = ParseStoreFile(fileName);
  if (read.Ok && !CheckStoreDocument(*read.Document, true, &read.DroppedMarkup)) read = TStoreRead();
  return read;
}

// The clips of a store just read, as ReadClip will read them with listing.
void PrepareClips(TStoreRead& read, const QString& folder, const std::shared_ptr<TFolderListing>& listing) {
  try {
    pugi::xml_node clip;
    for (pugi::xml_node child = read.Document->first_child(); child; child = child.next_sibling())
      if (child.type() == pugi::node_element && std::strcmp(child.name(), "velmorant") == 0) {
        clip = child.child("clip");
        break;
      }
    if (!clip) return;
    TFolderGuard guard(folder);
    guard.AdoptListing(listing);
    std::vector<TPreparedClip> clips;
    for (pugi::xml_node node = clip.first_child(); node; node = node.next_sibling()) {
      TPreparedClip& prepared = clips.emplace_back();
      prepared.Node = node.internal_object();
      try {
        ReadClipFields(node, guard, prepared.Fields);
        prepared.Ok = true;
      } catch (...) {
        prepared.Fields = TClipFields();
      }
    }
    read.Clips = std::move(clips);
    read.PreparedWith = listing;
    const QByteArray base = QFile::encodeName(folder);
    std::unordered_set<std::string_view> names;
    AddListedNames(clip, std::string_view(base.constData(), static_cast<size_t>(base.size())), names);
    read.Leftovers = UnlistedLeftovers(folder, names, *listing);
    read.HaveLeftovers = true;
  } catch (...) {
    read.Clips.clear();
    read.PreparedWith.reset();
    read.Leftovers.clear();
    read.HaveLeftovers = false;
  }
}

// Start-up reads the store and lists the data folder on a thread of its own
// while the toolkit and the windows are made; the load takes both when they
// are of the folder it loads from.
struct TPreload {
  QString Folder;
  std::thread Worker;
  TStoreRead Read;
  std::shared_ptr<TFolderListing> Listing;
  bool ReadTaken = false;
  ~TPreload() {
    if (Worker.joinable()) Worker.join();
  }
  void Finish() {
    if (Worker.joinable()) Worker.join();
  }
};
std::unique_ptr<TPreload> g_preload;

std::optional<TStoreRead> TakePreloadedRead(const QString& fileName) {
  if (!g_preload) return std::nullopt;
  g_preload->Finish();
  if (g_preload->ReadTaken || g_preload->Folder + QStringLiteral("clipdata.xml") != fileName) {
    g_preload.reset();  // another folder (or a second load): read afresh
    return std::nullopt;
  }
  g_preload->ReadTaken = true;
  return std::move(g_preload->Read);
}
}  // namespace

void StartStorePreload(const QString& folder) {
  if (g_preload || folder.isEmpty() || !folder.endsWith(QLatin1Char('/'))) return;
  auto preload = std::make_unique<TPreload>();
  preload->Folder = folder;
  TPreload* raw = preload.get();
  try {
    raw->Worker = std::thread([raw, fileName = folder + QStringLiteral("clipdata.xml"), path = QFile::encodeName(folder)] {
      // Three steps at once where they do not wait on each other: listing the
      // folder beside reading the file; then checking that a save could
      // write the document beside reading the clips out of it.
      auto listing = std::make_shared<TFolderListing>();
      bool listed = false;
      std::thread lister;
      try {
        lister = std::thread([&] { listed = listing->Read(path.constData()); });
      } catch (...) {
        listed = listing->Read(path.constData());
      }
      TStoreRead read = ParseStoreFile(fileName);
      bool writable = false, checking = false;
      std::thread checker;
      if (read.Ok) {
        try {
          checker = std::thread([&] { writable = CheckStoreDocument(*read.Document, false); });
          checking = true;
        } catch (...) {
        }
      }
      if (lister.joinable()) lister.join();
      if (listed) raw->Listing = listing;
      if (read.Ok && raw->Listing) PrepareClips(read, raw->Folder, raw->Listing);
      if (checker.joinable()) checker.join();
      if (read.Ok && !checking) writable = CheckStoreDocument(*read.Document, false);
      if (read.Ok && !writable) {
        // Only a repair lets a save write it, and the repair changes the
        // document: the load reads the clips out of it itself.
        read.Clips.clear();
        read.PreparedWith.reset();
        read.Leftovers.clear();
        read.HaveLeftovers = false;
        if (!CheckStoreDocument(*read.Document, true, &read.DroppedMarkup)) read = TStoreRead();
      }
      raw->Read = std::move(read);
    });
  } catch (...) {
    return;  // no thread: the load reads the file itself
  }
  g_preload = std::move(preload);
}

std::shared_ptr<const TFolderListing> TakePreloadedListing(const QString& folder) {
  if (!g_preload) return nullptr;
  g_preload->Finish();
  std::shared_ptr<const TFolderListing> listing = g_preload->Folder == folder ? g_preload->Listing : nullptr;
  g_preload.reset();
  return listing;
}

void TVMXMLManager::EncodeDocument(std::string& bytes, bool repair) { EncodeStoreDocument(*FDocument, bytes, FSaveText, repair); }

QString TVMXMLManager::GetXMLFileName() const { return TINIManager::GetDataFolder() + QStringLiteral("clipdata.xml"); }

QString TVMXMLManager::GetAttributeText(const pugi::xml_object_range<pugi::xml_attribute_iterator>& attributes,
                                        const QString& name) {
  const QByteArray wanted = name.toUtf8();
  const char* value = nullptr;
  for (const pugi::xml_attribute& attribute : attributes)
    if (wanted == attribute.name()) value = attribute.value();
  return VariantToText(value);
}

QString TVMXMLManager::VariantToText(const char* value) { return value ? TextFromUtf8(value) : QString(); }

TVMXMLManager* GetXMLManager() {
  if (!g_xmlManager) g_xmlManager = new TVMXMLManager();
  return g_xmlManager;
}

void FreeXMLManager() {
  delete g_xmlManager;
  g_xmlManager = nullptr;
}
