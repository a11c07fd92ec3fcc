// The About box of the Help menu: the title, the website and the e-mail address.
#pragma once

#include <QDialog>
#include <QPoint>

namespace quillon {

struct WizardContext;

class AboutDlg : public QDialog {
public:
    AboutDlg(WizardContext& context, QWidget* parent);

    static constexpr const char* kWebsite = "https://quillon.example.org";
    static constexpr const char* kEmail = "support@quillon.example.org";

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override {}
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint grabOffset;
    bool dragging = false;
};

}  // namespace quillon
