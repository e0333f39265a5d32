#pragma once
// Between the bytes of an XML file in its declared encoding and the UTF-8
// text that pugixml parses and prints. EUC-KR files are read as CP949 (its
// superset, which Korean Windows programs write); characters that the file's
// encoding cannot hold are written as character references, so that every
// text survives and the file stays well-formed for other XML tools.
#include <stdexcept>
#include <string>
#include <string_view>

class EXmlCharsetError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The XML declaration at the start of a text ("<?xml ... ?>"), read the one
// way both the reader and the writer use: pseudo-attributes name="value" or
// name='value' separated by blanks. Throws EXmlCharsetError for one that is
// not well-formed or whose encoding is not a valid encoding name.
struct TXmlDeclaration {
  bool Present = false;
  std::string Encoding;  // as written; empty without one
};
TXmlDeclaration ParseXmlDeclaration(std::string_view text);

// True when the writer can store any document in encoding so that the reader
// gets every character back (UTF-8 and the EUC-KR family); empty is UTF-8.
bool IsWritableXmlEncoding(std::string_view encoding);

// The encoding a file's bytes are in: from a byte-order mark, else from the
// declaration, else UTF-8. The result is an iconv name.
std::string DetectXmlEncoding(std::string_view bytes);

// The file's bytes as UTF-8 (without a byte-order mark). Throws on bytes that
// are not valid in the file's encoding.
std::string DecodeXmlFile(std::string_view bytes);

// The iconv name to write a document whose declaration names encoding with;
// empty encoding is UTF-8.
std::string XmlWriteEncoding(std::string_view declared);

// pugixml's UTF-8 output converted into encoding. Outside markup a character
// the encoding lacks becomes "&#x...;"; inside a CDATA section the section is
// closed around it. Throws when such a character sits inside a name, comment
// or processing instruction, or when iconv does not know the encoding.
std::string EncodeXmlText(std::string_view utf8, const std::string& encoding);
// The same into out, whose storage is reused; with append, added after what
// out holds (on a throw out may hold part of the text). Without references,
// any character the encoding lacks throws: for markup outside the elements (a
// document type), whose inside the text scanner cannot follow.
void EncodeXmlText(std::string_view utf8, const std::string& encoding, std::string& out, bool append = false,
                   bool references = true);
