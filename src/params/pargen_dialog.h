#pragma once
// The communication parameters editor: one scrolling column of four collapsible
// categories over the project's ParGen.xml. The controls are the only state;
// the document is read on every show and written whole on a confirmed OK.
#include <QAbstractButton>
#include <QDialog>
#include <array>
#include <string>
#include <vector>

#include "params/pargen_document.h"
#include "params/project_guard.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quorvel {

struct AppState;
class Messenger;

// Header of a collapsible category: caption at the left, chevron at the right
// (red while the pointer is over it). Checked means expanded.
class CategoryHeader : public QAbstractButton {
    Q_OBJECT
public:
    explicit CategoryHeader(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    bool hot_ = false;
};

// One category of the column: a header and a body of fixed-position controls.
class CategoryPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 24;

    explicit CategoryPanel(const QString& name, QWidget* parent = nullptr);
    CategoryHeader* header() const { return header_; }
    QWidget* body() const { return body_; }
    // Full height while expanded; collapsing keeps only the header.
    void set_expanded_height(int height);
    int expanded_height() const { return expanded_height_; }
    bool expanded() const { return header_->isChecked(); }
    void set_expanded(bool on) { header_->setChecked(on); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply_height();
    void place_children();
    CategoryHeader* header_;
    QWidget* body_;
    int expanded_height_ = kHeaderHeight;
};

class TFParGen : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 460;
    static constexpr int kInitialHeight = 700;

    TFParGen(AppState& state, Messenger& messenger, QWidget* parent = nullptr);

    // Re-reads every text of the dialog except the category captions, which
    // keep the language of the moment the dialog was created.
    void Set_Lang();
    // Loads the document into the controls and re-applies the enabling rules.
    void FormShow();

    QScrollArea* category_group() const { return CPG_; }

    // Cancel, Escape and the window's close: with changes, asks save / discard / go back.
    void reject() override;
    void done(int result) override;
    bool read_only() const { return lock_.read_only(); }
    CategoryPanel* category(int index) const { return categories_[index]; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TextBinding {
        QWidget* widget;
        int text;  // entry of the caption, or -1
        int hint;  // entry of the hint, or -1
    };
    struct ValueBinding {
        QLineEdit* edit;
        std::string ParGenRecord::*key;
    };
    struct FlagBinding {
        QCheckBox* box;
        bool ParGenRecord::*key;
    };
    using OctetRow = std::array<QLineEdit*, 4>;

    void build_title_panel();
    void build_categories();
    void build_button_panel();
    void build_ethernet_connection(QWidget* body);
    void build_opc_ua_server(QWidget* body);
    void build_modbus_tcp_master(QWidget* body);
    void build_ntp(QWidget* body);

    QLabel* add_label(QWidget* body, const char* name, int row, int text);
    QLineEdit* add_edit(QWidget* body, const char* name, int row, int hint, std::string ParGenRecord::*key);
    QCheckBox* add_check(QWidget* body, const char* name, int row, int width, int text, int hint,
                         bool ParGenRecord::*key);
    OctetRow add_octets(QWidget* body, const char* prefix, int row, int first_hint,
                        std::array<std::string ParGenRecord::*, 4> keys);
    void chain_octets(const std::vector<OctetRow>& rows);

    void Order_TAB_Panels();
    void set_category_captions();
    void Move_GroupBoxs();
    void RePosition_Object_Ethernet_Connection();
    void RePosition_Object_OPC_UA_Server();
    void RePosition_Object_Modbus_TCP_Master();
    void RePosition_Object_NTP();
    void reposition(CategoryPanel* panel, QWidget* lowest_input);

    void show_record(const ParGenRecord& record);
    ParGenRecord record_from_controls() const;

    void Btn_OKClick();
    // Brings the field a failed check names into view, selected (and focused
    // when it can take the focus).
    void show_failing_field(QLineEdit* edit);
    void On_Click();
    // `next`: the successor of the octet box that received the key, or nullptr.
    bool KeyPress(QLineEdit* next, QKeyEvent* event);
    bool FormMouseWheel(QWheelEvent* event);
    void scroll_into_view(QWidget* w);

    AppState& state_;
    Messenger& messenger_;

    QWidget* P_Title_ = nullptr;
    QLabel* L_SW_Code_ = nullptr;
    QLabel* L_SW_Desc_ = nullptr;
    QScrollArea* CPG_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    std::array<CategoryPanel*, 4> categories_{};
    QWidget* P_Button_ = nullptr;
    QPushButton* Btn_OK_ = nullptr;
    QPushButton* Btn_Cancel_ = nullptr;

    QLineEdit* E_EthConn_Device_Name_ = nullptr;
    QCheckBox* CB_EthConn_En_DHCP_Cable_ = nullptr;
    QCheckBox* CB_EthConn_En_DHCP_WiFi_ = nullptr;
    OctetRow E_EthConn_Sec_DNS_{};
    OctetRow E_OPC_UA_Server_IP_{}, E_OPC_UA_Server_SM_{}, E_OPC_UA_Server_GAT_{};
    QLineEdit* E_OPC_UA_Server_Port_ = nullptr;
    OctetRow E_ModbusTCPMaster_IP_{}, E_ModbusTCPMaster_SM_{}, E_ModbusTCPMaster_GAT_{};
    QCheckBox* CB_ModbusTCPMaster_En_GAT_ = nullptr;
    QLineEdit* E_ModbusTCPMaster_CyclicDelay_ = nullptr;
    QLineEdit* E_NTP_Poll_Time_ = nullptr;

    std::vector<TextBinding> texts_;
    std::vector<ValueBinding> values_;
    std::vector<FlagBinding> flags_;
    // Where the full stop moves the focus from each octet box (nullptr: nowhere).
    std::vector<std::pair<QLineEdit*, QLineEdit*>> successors_;
    // The document on disk could not be read at the last show.
    bool unreadable_ = false;
    // The controls' values as the last show filled them.
    ParGenRecord shown_;
    // The project's lock while shown, and the document as this showing read it.
    EditorLock lock_;
    FileFingerprint read_print_;
    void read_document();
    // Wheel angle not yet turned into whole notches (high-resolution wheels).
    int wheel_remainder_ = 0;
};

}  // namespace quorvel
