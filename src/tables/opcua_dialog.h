#pragma once
// The OPC UA variable list editor: one grid of 250 variables over the core
// grid, the type rule, the row buttons and the guarded save.
#include <QDialog>
#include <functional>
#include <memory>

#include "params/project_guard.h"
#include "tables/grid.h"
#include "tables/opcua_document.h"
#include "tables/table_dialog_frame.h"

namespace quorvel {

struct AppState;
class Messenger;
class GridModel;
class GridView;
class BulkEditing;

class TFOPC_UA_Server_Access : public QDialog {
    Q_OBJECT
public:
    static constexpr int Grid_Rows = 251;  // header + 250 variables
    enum Column { Col_N, Col_Enable, Col_Type, Col_Position, Col_Length, Col_Name, Col_RW, Col_Mnemonic };

    TFOPC_UA_Server_Access(AppState& state, Messenger& messenger, QWidget* parent = nullptr);
    ~TFOPC_UA_Server_Access() override;

    void Set_Lang();
    // Resets the grid and reads the document (every showing).
    void FormShow();
    // The type rule: Length and its read-only flag follow the type; an empty
    // R/W cell becomes "Read/Write".
    void VarSetLength(const std::string& ASelection, int ARow);

    // Button handlers, public so the window's tests drive them like clicks.
    void Btn_OKClick();
    void Btn_DelRowClick();
    void Btn_InsRowClick();
    void Btn_CopyRowClick();
    void Btn_PasteRowClick();

    Grid& grid() { return *ASG_; }
    GridView* view() const { return view_; }
    bool Do_Copy() const { return ASG_->copied; }
    const TableDialogFrame& frame() const { return frame_; }
    BulkEditing* bulk() const { return bulk_; }

    // Cancel, Escape and the window's close: with changes, asks save / discard / go back.
    void reject() override;
    void done(int result) override;
    bool read_only() const { return lock_.read_only(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    OpcUaVariable row_variable(int r) const;
    std::vector<OpcUaVariable> variables() const;
    void put_variables(const std::vector<OpcUaVariable>& rows);
    bool save();
    void read_document();

    AppState& state_;
    Messenger& messenger_;
    std::unique_ptr<Grid> ASG_;
    GridModel* model_ = nullptr;
    GridView* view_ = nullptr;
    TableDialogFrame frame_;
    BulkEditing* bulk_ = nullptr;
    QPushButton* Btn_Edit_ = nullptr;
    bool unreadable_ = false;  // the last showing could not read the document
    std::function<void()> tools_lang_;  // the tool buttons and windows follow Set_Lang
    std::unique_ptr<Grid> shown_;  // the grid as the last showing filled it
    // The project's lock while shown, and the document as this showing read it.
    EditorLock lock_;
    FileFingerprint read_print_;
};

}  // namespace quorvel
