#include "store/umgrXML.h"

#include "cliplist/PvClipListRec.h"
#include "store/umgrIni.h"

// Placeholder until the clip store lands.
namespace {
TVMXMLManager* g_xmlManager = nullptr;
}

TVMXMLManager::TVMXMLManager() { Initialize(); }
TVMXMLManager::~TVMXMLManager() = default;
int8_t TVMXMLManager::Initialize() {
  FClipNode = pugi::xml_node();
  FDocument = std::make_unique<pugi::xml_document>();
  return 0;
}
int8_t TVMXMLManager::LoadXML() {
  FClipNode = FDocument->append_child("velmorant").append_child("clip");
  return 0;
}
bool TVMXMLManager::HasChildren(const pugi::xml_node& node) { return node && node.first_child(); }
int8_t TVMXMLManager::ReadClip(TPvClipListRec&, int) { return -16; }
int8_t TVMXMLManager::WriteClip(TPvClipListRec&) { return -17; }
int8_t TVMXMLManager::SaveXML() { return -19; }
QString TVMXMLManager::GetXMLFileName() const { return TINIManager::GetDataFolder() + QStringLiteral("clipdata.xml"); }

TVMXMLManager* GetXMLManager() {
  if (!g_xmlManager) g_xmlManager = new TVMXMLManager();
  return g_xmlManager;
}
void FreeXMLManager() {
  delete g_xmlManager;
  g_xmlManager = nullptr;
}
