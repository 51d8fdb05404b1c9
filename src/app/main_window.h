#pragma once
#include <QMainWindow>

namespace quorvel {

// The configurator's main window (its steps come with the shell work).
class TFQuorvelFirmWare : public QWidget {
    Q_OBJECT
public:
    explicit TFQuorvelFirmWare(QWidget* parent = nullptr);
};

}  // namespace quorvel
