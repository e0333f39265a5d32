#include "cliplist/ufmeMainVST.h"

#include <QLabel>

// Placeholder until the clip list lands.
TfmeMainVST::TfmeMainVST(QWidget* parent) : QWidget(parent) {}
TfmeMainVST::~TfmeMainVST() { UnregisterAllHotKeys(); }
TPvClipListRec* TfmeMainVST::AddClip(const QString&) { return nullptr; }
bool TfmeMainVST::RefreshClip(TPvClipListRec*, bool) { return false; }
TPvClipListRec* TfmeMainVST::FindClip(uint32_t) { return nullptr; }
int8_t TfmeMainVST::DeleteClip(TClipRow*, bool) { return 0; }
int8_t TfmeMainVST::DeleteSelectedClips() { return 0; }
int8_t TfmeMainVST::LoadClips() { return 0; }
void TfmeMainVST::UpdateTotalCount() {
  if (lblTotalCount) lblTotalCount->setText(QStringLiteral("전체 클립보드 수 : %1").arg(RowCount()));
}
void TfmeMainVST::UnregisterAllHotKeys() {}
bool TfmeMainVST::Contains(const TPvClipListRec*) const { return false; }
int TfmeMainVST::RowCount() const { return 0; }
void TfmeMainVST::BeginCellEdit(int) {}
