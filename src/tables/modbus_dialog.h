#pragma once
// The Modbus TCP master rule editor: a read and a write grid of 512 rules on
// two pages, the row buttons acting on the page shown, and the guarded save.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "params/project_guard.h"
#include "tables/grid.h"
#include "tables/modbus_document.h"
#include "tables/table_dialog_frame.h"

class QTabWidget;

namespace quorvel {

struct AppState;
class Messenger;
class GridModel;
class GridView;
class BulkEditing;

class TFModbus_TCP_Master_Set_Access : public QDialog {
    Q_OBJECT
public:
    static constexpr int Grid_Rows = 513;  // header + 512 rules per list
    // Read grid columns.
    enum ReadColumn { R_Enable = 1, R_IP = 2, R_Position = 10, R_Bit = 11, R_Topic = 14, R_Mnemonic = 15 };
    // Write grid columns.
    enum WriteColumn { W_Enable = 1, W_IP = 2, W_Position = 12, W_Bit = 13, W_Mnemonic = 16 };
    static constexpr int Key_Column = 2;  // Slave IP Address in both grids

    TFModbus_TCP_Master_Set_Access(AppState& state, Messenger& messenger, QWidget* parent = nullptr);
    ~TFModbus_TCP_Master_Set_Access() override;

    void Set_Lang();
    void FormShow();

    void Btn_OKClick();
    void Btn_DelRowClick();
    void Btn_InsRowClick();
    void Btn_CopyRowClick();
    void Btn_PasteRowClick();

    int Get_Index_From_Topic(const std::string& Topic) const;
    std::string Get_Topic_From_Index(int Index) const;

    Grid& read_grid() { return *ACG_Modbus_Read_; }
    Grid& write_grid() { return *ACG_Modbus_Write_; }
    GridView* read_view() const { return read_view_; }
    GridView* write_view() const { return write_view_; }
    QTabWidget* pages() const { return PageControl1_; }
    bool Do_Copy_In_Read() const { return ACG_Modbus_Read_->copied; }
    bool Do_Copy_In_Write() const { return ACG_Modbus_Write_->copied; }
    const TableDialogFrame& frame() const { return frame_; }
    BulkEditing* bulk_read() const { return bulk_read_; }
    BulkEditing* bulk_write() const { return bulk_write_; }

    int NByte_IN = quorvel::NByte_IN;
    int NByte_OUT = quorvel::NByte_OUT;
    std::vector<std::string> List_Publish_Topic;

    // Cancel, Escape and the window's close: with changes, asks save / discard / go back.
    void reject() override;
    void done(int result) override;
    bool read_only() const { return lock_.read_only(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void finish_editing();
    bool reading_page() const;
    Grid& shown_grid();
    GridView* shown_view() const;
    GridModel* shown_model() const;
    ModbusRules rules() const;

    AppState& state_;
    Messenger& messenger_;
    std::unique_ptr<Grid> ACG_Modbus_Read_;
    std::unique_ptr<Grid> ACG_Modbus_Write_;
    GridModel* read_model_ = nullptr;
    GridModel* write_model_ = nullptr;
    GridView* read_view_ = nullptr;
    GridView* write_view_ = nullptr;
    QTabWidget* PageControl1_ = nullptr;
    TableDialogFrame frame_;
    BulkEditing* bulk_read_ = nullptr;
    BulkEditing* bulk_write_ = nullptr;
    QPushButton* Btn_Edit_ = nullptr;
    bool unreadable_ = false;  // the last showing could not read the document
    std::function<void()> tools_lang_;  // the tool buttons and windows follow Set_Lang
    // The grids as the last showing filled them, to tell whether anything changed.
    std::unique_ptr<Grid> shown_read_, shown_write_;
    // The project's lock while shown, and the document as this showing read it.
    EditorLock lock_;
    FileFingerprint read_print_;
    void read_document();
};

}  // namespace quorvel
