#include "store/umgrXML.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/PvClipListRec.h"
#include "diag/OperationLog.h"
#include "platform/posix/AtomicFile.h"
#include "store/DataFolderGuard.h"
#include "store/XmlCharset.h"
#include "store/umgrIni.h"
#include "sys/uVMSystem.h"

namespace {
TVMXMLManager* g_xmlManager = nullptr;

// The document the store starts from when there is no file yet.
constexpr char kInitialDocument[] =
    "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\r\n<velmorant>\r\n<clip></clip>\r\n</velmorant>";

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

// The file was read in the encoding its declaration names, as the reader
// parses the declaration; the writer must name and use the same one. An
// encoding the writer cannot keep every character in becomes the store's
// own, euc-kr. Throws for a declaration that does not parse.
void AgreeOnEncoding(pugi::xml_document& document, const std::string& text) {
  std::string encoding = ParseXmlDeclaration(text).Encoding;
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
void DropUnwritableMarkup(pugi::xml_node element, const std::string& encoding) {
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
}

// A decimal attribute value; 0 when it is missing or not a whole number that fits.
int32_t DecimalOrZero(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  return ok ? value : 0;
}

// The clip text as XML may hold it: characters that XML 1.0 forbids (control
// characters other than tab and line breaks, U+FFFE, U+FFFF, lone surrogates)
// become U+FFFD, so that other XML tools still read the file.
std::string ContentToUtf8(const QString& text) {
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
  try {
    FClipNode = pugi::xml_node();
    FActive = false;
    if (!FDocument) throw EStoreError("no document");
    FDocument->reset();

    std::string text;
    const QString fileName = GetXMLFileName();
    if (QFileInfo::exists(fileName)) {
      QFile file(fileName);
      if (!file.open(QIODevice::ReadOnly)) throw EStoreError("cannot open clipdata.xml");
      const QByteArray bytes = file.readAll();
      if (file.error() != QFileDevice::NoError) throw EStoreError("cannot read clipdata.xml");
      text = DecodeXmlFile(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    } else {
      text = kInitialDocument;
    }

    const pugi::xml_parse_result parsed = FDocument->load_buffer(text.data(), text.size(), kParseFlags, pugi::encoding_utf8);
    if (!parsed) throw EStoreError(parsed.description());
    AgreeOnEncoding(*FDocument, text);
    // What loads must save: found out now, while the file on disk is still whole.
    EncodeDocument(FSaveBytes, true);
    FActive = true;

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

bool TVMXMLManager::HasChildren(const pugi::xml_node& node) { return node && node.first_child(); }

int8_t TVMXMLManager::ReadClip(TPvClipListRec& entry, int index) {
  FLastFilePresent = false;
  try {
    pugi::xml_node node = ChildAt(index);
    entry.XmlNode = node;
    if (node) {
      const auto attributes = node.attributes();
      if (!FGuard) FGuard = std::make_unique<TFolderGuard>(TINIManager::GetDataFolder());
      entry.FileName = ContainedFileName(GetAttributeText(attributes, QStringLiteral("FileName")), *FGuard, FLastFilePresent);
      entry.ClipType = static_cast<uint8_t>(DecimalOrZero(GetAttributeText(attributes, QStringLiteral("Type"))));
      entry.ShortCuts[0] = DecimalOrZero(GetAttributeText(attributes, QStringLiteral("ShortCutCopy")));
      entry.ShortCuts[1] = DecimalOrZero(GetAttributeText(attributes, QStringLiteral("ShortCutCut")));
      entry.ShortCuts[2] = DecimalOrZero(GetAttributeText(attributes, QStringLiteral("ShortCutPaste")));

      const pugi::xml_node first = node.first_child();
      if (first && std::strcmp(first.name(), "Content") == 0) entry.Content = ContentText(first);

      if (entry.ClipType == 1) {
        if (!entry.Bitmap) entry.Bitmap = std::make_unique<QImage>();
        const QString thumbnail = entry.FileName + QStringLiteral(".bmp");
        if (!entry.FileName.isEmpty() && FGuard->Contains(thumbnail) && QFileInfo(thumbnail).isFile()) {
          QImage image;
          if (!image.load(thumbnail, "BMP")) throw EStoreError("cannot read the thumbnail");
          *entry.Bitmap = std::move(image);
        } else {
          *entry.Bitmap = PlaceholderThumbnail();
        }
      }
    }
    WriteLog(0, 0, QCoreApplication::translate("umgrXML", "XML ClipArtData 읽기를 정상적으로 수행하였습니다."));
    return 0;
  } catch (...) {
    WriteLog(2, -16, QCoreApplication::translate("umgrXML", "XML ClipArtData 읽기 중 에러가 발생하였습니다."));
    return -16;
  }
}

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
    if (!content || !data || !data.set_value(ContentToUtf8(entry.Content).c_str())) throw EStoreError("cannot write the content");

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
  FClipNode.remove_child(element);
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
    WriteLog(0, 0, QCoreApplication::translate("umgrXML", "XML 파일로 저장하기를 정상적으로 실행하였습니다."));
    return 0;
  } catch (...) {
    WriteLog(2, -19, QCoreApplication::translate("umgrXML", "XML 파일로 저장하기 중 에러가 발생하였습니다."));
    return -19;
  }
}

void TVMXMLManager::EncodeDocument(std::string& bytes, bool repair) {
  std::string encoding;
  for (pugi::xml_node child = FDocument->first_child(); child; child = child.next_sibling())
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
  writer.Text.swap(FSaveText);
  struct TGiveBack {
    std::string& A;
    std::string& B;
    ~TGiveBack() { A.swap(B); }
  } giveBack{FSaveText, writer.Text};

  bool retried = false;
  for (pugi::xml_node child = FDocument->first_child(); child;) {
    writer.Text.clear();
    child.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    const size_t kept = bytes.size();
    try {
      EncodeXmlText(writer.Text, encoding, bytes, true);
      bytes += "\r\n";
    } catch (const EXmlCharsetError&) {
      bytes.resize(kept);
      if (!repair || retried) throw;
      if (child.type() == pugi::node_element) {
        // Once more without the comments and instructions inside it that
        // cannot be written; names that cannot be are not repaired.
        DropUnwritableMarkup(child, encoding);
        retried = true;
        continue;
      }
      const pugi::xml_node next = child.next_sibling();
      FDocument->remove_child(child);
      child = next;
      continue;
    }
    retried = false;
    child = child.next_sibling();
  }
}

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
