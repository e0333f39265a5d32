#include "diag/ufrmLog.h"

#include <QDateTime>

#include "platform/IMessageBox.h"
#include "platform/Platform.h"

// Placeholder until the log window lands: rows in memory, boxes for odd kinds.
namespace {
TfrmLog* g_logForm = nullptr;
}

TfrmLog::TfrmLog(QWidget* parent) : QWidget(parent) {}
TfrmLog::~TfrmLog() = default;

bool TfrmLog::AddLog(uint8_t kind, int32_t code, const QString& message) {
  try {
    if (kind == 3) GetPlatform().MessageBox->Show(QStringLiteral("오류"), message + QStringLiteral(" (%1)").arg(code), IMessageBox::TIcon::Error);
    AppendLogInfo(kind, message, code);
    return false;
  } catch (...) {
    return true;
  }
}

void TfrmLog::AppendLogInfo(uint8_t kind, const QString& message, int32_t code) {
  rows_.push_back(TLogInfo{message, kind, 0, code});
}

void TfrmLog::FocusLastRow() {}
int TfrmLog::RowCount() const { return static_cast<int>(rows_.size()); }
const TLogInfo& TfrmLog::Row(int index) const { return rows_.at(static_cast<size_t>(index)); }

int32_t WriteLog(uint8_t kind, int32_t code, const QString& message) {
  try {
    TfrmLog* form = GetLogForm();
    form->AddLog(kind, code, message);
    form->FocusLastRow();
    return 0;
  } catch (...) {
    return 1;
  }
}

void WriteLogText(const QString& message) { GetLogForm()->AddLog(0, 0, message); }

TfrmLog* GetLogForm() {
  if (!g_logForm) g_logForm = new TfrmLog();
  return g_logForm;
}

void FreeLogForm() {
  delete g_logForm;
  g_logForm = nullptr;
}
