#pragma once
// A list of differences (document or image, row, field, one side, the other)
// as the comparison gives them: the update dialog's "compare with device" and
// the document history show it.
#include <QDialog>
#include <string>
#include <vector>

#include "image/project_diff.h"

class QLabel;
class QTableWidget;
class QPushButton;

namespace quorvel {

struct AppState;

class DifferencesDialog : public QDialog {
    Q_OBJECT
public:
    // `old_title` and `new_title` head the two value columns ("On the device", "This project").
    DifferencesDialog(const AppState& state, const std::string& title, const std::string& summary,
                      const std::string& old_title, const std::string& new_title,
                      const std::vector<image::Difference>& differences, QWidget* parent = nullptr);

    QLabel* L_Summary;
    QTableWidget* Grid;
    QPushButton* Btn_Close;
};

}  // namespace quorvel
