// The header of the check list: a check box in column 0's heading that checks or
// clears every row at once. A click anywhere else on a heading sorts by its column.
#pragma once

#include <QHeaderView>
#include <QPixmap>
#include <array>

namespace quillon {

class CCheckHeadCtrl : public QHeaderView {
    Q_OBJECT

public:
    // Header images: 0 none, 1 an unchecked box, 2 a checked box.
    static constexpr int kNoImage = 0;
    static constexpr int kUncheckedImage = 1;
    static constexpr int kCheckedImage = 2;

    explicit CCheckHeadCtrl(QWidget* parent = nullptr);

    // Makes the box images and starts handling clicks on column 0.
    void attach();
    int checkImage() const { return image; }
    void setCheckImage(int newImage);
    // Where the box is drawn, in the header's viewport; empty before attach.
    QRect checkBoxRect() const;

signals:
    // Column 0 was clicked and now shows `newImage`.
    void checkImageToggled(int newImage);

protected:
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void makeImages();
    bool onBox(const QMouseEvent* event) const;

    std::array<QPixmap, 3> images;
    int image = kNoImage;
    bool attached = false;
    // A press on the box waits for its release there.
    bool boxPressed = false;
};

}  // namespace quillon
