#include "store/LeanClipList.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>
#include <cstring>
#include <stdexcept>
#include <pugixml.hpp>

#include "platform/posix/OwnFile.h"
#include "store/XmlCharset.h"
#include "store/XmlTree.h"
#include "store/umgrXML.h"
#include "sys/uVMSystem.h"

namespace {

// The document the store starts from when there is no file yet.
constexpr char kInitialDocument[] =
    "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\r\n<velmorant>\r\n<clip></clip>\r\n</velmorant>";

// The clip store's own parse: whitespace-only text between elements is
// dropped; comments, instructions and a document type are kept for the save.
constexpr unsigned kParseFlags =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;

constexpr const char* kAttributeNames[5] = {"FileName", "Type", "ShortCutCopy", "ShortCutCut", "ShortCutPaste"};

class ELeanError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TStringWriter : pugi::xml_writer {
  std::string Text;
  void write(const void* data, size_t size) override { Text.append(static_cast<const char*>(data), size); }
};

std::string Printed(const pugi::xml_node& node) {
  TStringWriter writer;
  node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
  return std::move(writer.Text);
}

int32_t DecimalOrZero(const char* value) {
  if (!value) return 0;
  int32_t number = 0;
  int digits = 0;
  for (const char* c = value; *c; ++c, ++digits) {
    if (*c < '0' || *c > '9' || digits == 9) {
      bool ok = false;
      const int parsed = TextFromUtf8(value).trimmed().toInt(&ok, 10);
      return ok ? parsed : 0;
    }
    number = number * 10 + (*c - '0');
  }
  return digits > 0 ? number : 0;
}

// True for UTF-8 text that a QString holds and gives back byte for byte,
// holding no character the clip text loses on its way into the file.
// (False says nothing: the caller compares the slow way.)
bool PlainXmlUtf8(const char* s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return false;  // a leading BOM
  while (*p) {
    const unsigned char c = *p;
    if (c < 0x80) {
      if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) return false;
      ++p;
      continue;
    }
    uint32_t cp = 0;
    int more = 0;
    if (c >= 0xC2 && c <= 0xDF) cp = c & 0x1F, more = 1;
    else if (c >= 0xE0 && c <= 0xEF) cp = c & 0x0F, more = 2;
    else if (c >= 0xF0 && c <= 0xF4) cp = c & 0x07, more = 3;
    else return false;
    ++p;
    for (int i = 0; i < more; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (*p & 0x3F);
    }
    if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return false;
  }
  return true;
}

// The text of plain UTF-8 (PlainXmlUtf8) in a string of exactly its length:
// a list of many clips keeps no room it does not use.
QString ExactText(const char* utf8, size_t size) {
  qsizetype units = 0;
  for (size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) != 0x80) ++units;
    if (c >= 0xF0) ++units;  // a surrogate pair
  }
  QString text(units, Qt::Uninitialized);
  QStringDecoder decoder(QStringConverter::Utf8);
  QChar* end = decoder.appendToBuffer(text.data(), QByteArrayView(utf8, static_cast<qsizetype>(size)));
  if (end - text.constData() != units) {
    text.resize(end - text.constData());
    text.squeeze();
  }
  return text;
}

// Stored text as a load reads it, without room to spare.
QString StoredText(const char* utf8, size_t size) {
  if (PlainXmlUtf8(utf8)) return ExactText(utf8, size);
  QString text = TextFromUtf8(QByteArrayView(utf8, static_cast<qsizetype>(size)));
  text.squeeze();
  return text;
}

// The data of a Content element: its text and CDATA children joined; false
// for any other kind of child.
bool ContentText(const pugi::xml_node& content, QString& out) {
  const pugi::xml_node first = content.first_child();
  if (!first) {
    out = QString();
    return true;
  }
  if (!first.next_sibling() && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)) {
    out = StoredText(first.value(), std::strlen(first.value()));
    return true;
  }
  std::string text;
  for (pugi::xml_node child = first; child; child = child.next_sibling()) {
    if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) return false;
    text += child.value();
  }
  out = StoredText(text.c_str(), text.size());
  return true;
}

// A clip's fields from its element, read as a load of the document reads them.
void ReadFields(const pugi::xml_node& node, TLeanClip& clip) {
  const char* values[5] = {};
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
    for (int i = 0; i < 5; ++i)
      if (std::strcmp(a.name(), kAttributeNames[i]) == 0) {
        values[i] = a.value();  // the last of a repeated name wins
        break;
      }
  clip.FileName = values[0] ? StoredText(values[0], std::strlen(values[0])) : QString();
  clip.Kind = static_cast<uint8_t>(DecimalOrZero(values[1]));
  clip.ShortCuts = {DecimalOrZero(values[2]), DecimalOrZero(values[3]), DecimalOrZero(values[4])};
  const pugi::xml_node first = node.first_child();
  if (first && std::strcmp(first.name(), "Content") == 0) clip.ContentBad = !ContentText(first, clip.Content);
}

// True when value is the decimal text the writer gives number.
bool WritesNumber(const char* value, int32_t number) {
  const char* p = value;
  if (*p == '-') ++p;
  if (*p >= '1' && *p <= '9') {
    int digits = 0;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
    if (!*p && digits < 10) return std::strtol(value, nullptr, 10) == number;
  } else if (p == value && p[0] == '0' && !p[1]) {
    return number == 0;
  }
  return QByteArray::number(number) == value;
}

// True when the writer's element from clip's fields is written (printed
// and encoded) as node is. encoding: empty when only the printed forms count.
bool WritesAs(const pugi::xml_node& node, const TLeanClip& clip, const std::string& encoding) {
  if (node.type() != pugi::node_element || std::strcmp(node.name(), "data") != 0) return false;
  pugi::xml_attribute a = node.first_attribute();
  for (int i = 0; i < 5; ++i, a = a.next_attribute()) {
    if (!a || std::strcmp(a.name(), kAttributeNames[i]) != 0) return false;
    const char* value = a.value();
    const bool same = i == 0   ? PlainXmlUtf8(value) || clip.FileName.toUtf8() == value
                      : i == 1 ? WritesNumber(value, clip.Kind)
                               : WritesNumber(value, clip.ShortCuts[size_t(i - 2)]);
    if (!same) return false;
  }
  if (a) return false;
  const pugi::xml_node content = node.first_child();
  if (!content || content.next_sibling() || content.type() != pugi::node_element || std::strcmp(content.name(), "Content") != 0 ||
      content.first_attribute())
    return false;
  const pugi::xml_node data = content.first_child();
  if (!data || data.type() != pugi::node_cdata) return false;
  if (!data.next_sibling()) return PlainXmlUtf8(data.value()) || ContentForXml(clip.Content) == data.value();
  // Several sections: a text with characters the encoding lacks (written
  // as references between sections) or with the end of a section in it.
  // The same when both encode to the same bytes.
  if (encoding.empty()) return false;
  for (pugi::xml_node child = data; child; child = child.next_sibling())
    if (child.type() != pugi::node_cdata && child.type() != pugi::node_pcdata) return false;
  pugi::xml_document own;
  pugi::xml_node ownData = own.append_child("Content").append_child(pugi::node_cdata);
  if (!ownData.set_value(ContentForXml(clip.Content).c_str())) return false;
  try {
    return EncodeXmlText(Printed(own.first_child()), encoding) == EncodeXmlText(Printed(content), encoding);
  } catch (const EXmlCharsetError&) {
    return false;
  }
}

// The writer's element for a clip, printed (UTF-8): the five attributes in
// their order, then one Content element holding one CDATA section.
class TElementPrinter {
public:
  void Print(const TLeanClip& clip, std::string& out) {
    FWriter.Text.swap(out);
    FWriter.Text.clear();
    if (FDocument.first_child()) FDocument.remove_child(FDocument.first_child());
    pugi::xml_node element = FDocument.append_child("data");
    element.append_attribute("FileName").set_value(clip.FileName.toUtf8().constData());
    element.append_attribute("Type").set_value(static_cast<unsigned>(clip.Kind));
    element.append_attribute("ShortCutCopy").set_value(clip.ShortCuts[0]);
    element.append_attribute("ShortCutCut").set_value(clip.ShortCuts[1]);
    element.append_attribute("ShortCutPaste").set_value(clip.ShortCuts[2]);
    pugi::xml_node data = element.append_child("Content").append_child(pugi::node_cdata);
    if (!data || !data.set_value(ContentForXml(clip.Content).c_str())) throw ELeanError("cannot write the content");
    element.print(FWriter, "", pugi::format_raw, pugi::encoding_utf8);
    FWriter.Text.swap(out);
  }

private:
  pugi::xml_document FDocument;
  TStringWriter FWriter;
};

// The place of the clips in the printed frame: an instruction whose name
// the file does not hold (a name can only be printed as it stands in the file).
std::string ClipsMarker(std::string_view text) {
  for (unsigned n = 0;; ++n) {
    std::string name = "pavlon-clips-" + std::to_string(n);
    if (text.find(name) == std::string_view::npos) return name;
  }
}

// The encoding a save writes document in: the one its first declaration names.
std::string DeclaredWriteEncoding(const pugi::xml_document& document) {
  std::string encoding;
  for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_declaration) {
      encoding = XmlWriteEncoding(child.attribute("encoding").value());
      break;
    }
  return encoding.empty() ? std::string("UTF-8") : encoding;
}

void ReadStore(std::string& text, TLeanStore& store) {
  const std::string markerName = ClipsMarker(text);
  // Parsed and repaired as every load of the store does, so that the frame
  // and the clips are what a whole save of that load writes.
  TStoreParse parsed;
  if (!ParseStoreText(text, parsed)) return;
  pugi::xml_document& document = *parsed.Document;
  size_t droppedMarkup = 0;
  if (!CheckStoreDocument(document, true, &droppedMarkup)) return;
  // The repair may have dropped the declaration itself; the save then
  // writes in what is left declared.
  const std::string encoding = DeclaredWriteEncoding(document);
  pugi::xml_node clipElement = StoreClipElement(document);

  std::vector<TLeanClip> clips;
  if (clipElement) {
    size_t count = 0;
    for (pugi::xml_node node = clipElement.first_child(); node; node = node.next_sibling()) ++count;
    clips.reserve(count);
    uint64_t id = 0;
    for (pugi::xml_node node = clipElement.first_child(); node; node = node.next_sibling()) {
      TLeanClip& clip = clips.emplace_back();
      clip.Id = ++id;
      clip.Number = static_cast<uint32_t>(id - 1);
      ReadFields(node, clip);
      if (!WritesAs(node, clip, encoding)) clip.Verbatim = std::make_shared<const std::string>(Printed(node));
    }
    while (clipElement.first_child()) RemoveXmlSubtree(clipElement.first_child());
  }
  std::string scratch;
  EncodeStoreDocument(document, store.Frame.Empty, scratch, false);
  store.Frame.Encoding = encoding;
  if (clipElement) {
    clipElement.append_child(pugi::node_pi).set_name(markerName.c_str());
    EncodeStoreDocument(document, store.Frame.Head, scratch, false);
    const std::string marker = "<?" + markerName + "?>";
    const size_t at = store.Frame.Head.find(marker);
    if (at == std::string::npos || store.Frame.Head.find(marker, at + 1) != std::string::npos)
      throw ELeanError("the frame holds the marker");
    store.Frame.Tail = store.Frame.Head.substr(at + marker.size());
    store.Frame.Head.resize(at);
  } else {
    store.Frame.Head = store.Frame.Empty;
  }
  store.Clips = std::move(clips);
  store.CanStore = static_cast<bool>(clipElement);
  store.DroppedDeep = parsed.DroppedDeep;
  store.DroppedMarkup = droppedMarkup;
  store.Ok = true;
}

}  // namespace

TLeanStore ReadLeanStore(std::string_view bytes, bool missing) {
  TLeanStore store;
  try {
    std::string text = missing ? std::string(kInitialDocument) : DecodeXmlFile(bytes);
    ReadStore(text, store);
  } catch (...) {
    store = TLeanStore();
  }
  if (!store.Ok) store = TLeanStore();
  return store;
}

TLeanStore ReadLeanStoreFile(const QString& fileName) {
  const int fd = OpenOwnFile(fileName, O_RDONLY);
  if (fd < 0) return errno == ENOENT ? ReadLeanStore({}, true) : TLeanStore();
  std::string bytes;
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  char chunk[65536];
  ssize_t n = 0;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) bytes.append(chunk, static_cast<size_t>(n));
  ::close(fd);
  if (n < 0) return TLeanStore();
  return ReadLeanStore(bytes);
}

std::string WriteLeanStore(const TLeanFrame& frame, const std::vector<TLeanClip>& clips) {
  if (clips.empty()) return frame.Empty;
  std::string bytes = frame.Head;
  bytes.reserve(frame.Head.size() + frame.Tail.size() + clips.size() * 160);
  TElementPrinter printer;
  std::string printed, element;
  // Encoded a few hundred at a time: each element starts and ends outside
  // markup, so the pieces encode as the whole would. Every piece stands
  // between two tags in the file, so a text of blanks alone at its end must
  // be taken for one (a reader would drop it): the encoder sees the next
  // tag's '<', which is then taken off again.
  const std::string nextTag = EncodeXmlText("<", frame.Encoding);
  constexpr size_t kPiece = 256;
  for (size_t i = 0; i < clips.size(); ++i) {
    const TLeanClip& clip = clips[i];
    if (clip.Verbatim) {
      printed += *clip.Verbatim;
    } else {
      printer.Print(clip, element);
      printed += element;
    }
    if (printed.size() > kPiece * 200 || i + 1 == clips.size()) {
      printed += '<';
      EncodeXmlText(printed, frame.Encoding, bytes, true);
      if (bytes.size() < nextTag.size() || bytes.compare(bytes.size() - nextTag.size(), nextTag.size(), nextTag) != 0)
        throw ELeanError("the encoder changed the next tag");
      bytes.resize(bytes.size() - nextTag.size());
      printed.clear();
    }
  }
  bytes += frame.Tail;
  return bytes;
}

bool StoreClipFields(TLeanClip& clip) {
  if (!clip.Verbatim) {
    clip.ContentBad = false;
    return true;
  }
  pugi::xml_document document;
  const std::string& text = *clip.Verbatim;
  if (!document.load_buffer(text.data(), text.size(), kParseFlags & ~pugi::parse_declaration, pugi::encoding_utf8) ||
      !document.first_child())
    return false;
  pugi::xml_node element = document.first_child();
  // Something other than an element (a comment, a text) stands for the clip:
  // it cannot hold attributes, and the write fails as a whole.
  if (element.type() != pugi::node_element) return false;
  auto set = [&](const char* name, const QByteArray& value) {
    // A repeated name: the write goes where a read looks (the last), the
    // earlier ones go.
    pugi::xml_attribute attribute = element.attribute(name);
    for (pugi::xml_attribute later = attribute.next_attribute(); attribute && later; later = later.next_attribute()) {
      if (std::strcmp(later.name(), name) != 0) continue;
      element.remove_attribute(attribute);
      attribute = later;
    }
    if (!attribute) attribute = element.append_attribute(name);
    attribute.set_value(value.constData());
  };
  set("FileName", clip.FileName.toUtf8());
  set("Type", QByteArray::number(clip.Kind));
  set("ShortCutCopy", QByteArray::number(clip.ShortCuts[0]));
  set("ShortCutCut", QByteArray::number(clip.ShortCuts[1]));
  set("ShortCutPaste", QByteArray::number(clip.ShortCuts[2]));
  const pugi::xml_node first = element.first_child();
  if (first && std::strcmp(first.name(), "Content") == 0) element.remove_child(element.child("Content"));
  element.append_child("Content").append_child(pugi::node_cdata).set_value(ContentForXml(clip.Content).c_str());
  clip.ContentBad = false;
  if (WritesAs(element, clip, {}))
    clip.Verbatim.reset();
  else
    clip.Verbatim = std::make_shared<const std::string>(Printed(element));
  return true;
}
