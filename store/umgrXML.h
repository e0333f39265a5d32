#pragma once
// The clip store: clipdata.xml in the data folder, one "data" element per clip.
#include <QString>
#include <cstdint>
#include <memory>
#include <pugixml.hpp>

struct TPvClipListRec;

class TVMXMLManager {
public:
  TVMXMLManager();
  ~TVMXMLManager();

  int8_t Initialize();
  int8_t LoadXML();
  static bool HasChildren(const pugi::xml_node& node);
  int8_t ReadClip(TPvClipListRec& entry, int index);
  int8_t WriteClip(TPvClipListRec& entry);
  int8_t SaveXML();
  QString GetXMLFileName() const;

  pugi::xml_node FClipNode;  // the clip element; empty until LoadXML finds it

private:
  std::unique_ptr<pugi::xml_document> FDocument;
};

TVMXMLManager* GetXMLManager();
void FreeXMLManager();
