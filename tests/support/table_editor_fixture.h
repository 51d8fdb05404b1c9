#pragma once
// The project the table editors' Qt tests start every test from: project "P"
// in a temporary folder, the built-in English texts, neither table file
// written yet and a messenger that has shown nothing. Shared by the table
// dialog, bulk editing and editor safeguard tests.
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <string>

#include "common/atomic_file.h"
#include "common/recording_messenger.h"
#include "file_bytes.h"
#include "state/app_state.h"

namespace quorvel::test {

// The second base of a test class (QObject comes first, for moc); the class's
// init() slot calls reset_project().
class TableEditorFixture {
protected:
    QTemporaryDir dir_;
    AppState state_;
    RecordingMessenger msg_;

    void reset_project() {
        QVERIFY(dir_.isValid());
        state_ = AppState{};
        state_.String_Table.build_defaults();
        state_.Project_Name.assign(1, 'P');  // (GCC 12 warns falsely on = "P" here)
        state_.Project_Folder = dir_.path().toStdString();
        state_.OPC_UA_Server_File = state_.Project_Folder / "OPC_UA_Server.xml";
        state_.ModbusTCPM_SetAccess_File = state_.Project_Folder / "ModbusTCPM_SetAccess.xml";
        std::filesystem::remove(state_.OPC_UA_Server_File);
        std::filesystem::remove(state_.ModbusTCPM_SetAccess_File);
        msg_ = RecordingMessenger{};
    }

    std::string entry(int n) const { return state_.str(n); }
    static void put(const std::filesystem::path& f, const std::string& text) {
        QVERIFY(write_file_atomic(f, text).ok());
    }
};

}  // namespace quorvel::test
