// The side panel of the installer's about, wait-for-CD and read-progress
// dialogs: an image stretched over the whole panel, and over it a centred
// title ("labelGalleryName") and a text view ("editAbout", hidden until text
// is set). The owning dialog places the text with the spacer setters before
// the panel is first shown. GUI thread only.
//
// Links in the text view are not opened by Qt: an http, https or mailto link
// goes to OpenUrlInBrowser; every other scheme (file:, custom handlers, a
// relative name) is ignored, since the text comes from collection files.
#pragma once

#include <QPixmap>
#include <QWidget>

class QGridLayout;
class QLabel;
class QSpacerItem;
class QTextBrowser;
class QUrl;

namespace quorvane
{

class AboutWidget : public QWidget
{
public:
    explicit AboutWidget(QWidget* parent = nullptr);
    ~AboutWidget() override;

    // Keeps the image and makes its size the panel's minimum size.
    void SetImage(const QPixmap& image);
    // Shows the image at factor (0 to 1) of its size, its proportions kept:
    // that size becomes the panel's minimum, and the image is drawn into the
    // panel at the largest size of its proportions that the panel holds. At
    // 1 (as SetImage leaves it) it is stretched over the whole panel. For a
    // window that would not fit its screen with the image at its own size.
    void SetImageScale(double factor);
    // Distance of title and text from the left edge.
    void SetTextOffsetX(int x);
    // Distance of the title from the top edge.
    void SetTextOffsetY(int y);
    // Gap between the title and the text.
    void SetTextSpacing(int spacing);
    void SetLabelText(const QString& text);
    // Rich text when it looks like markup, else plain; shows the text view.
    void SetAboutText(const QString& text);
    // Has text laid out by the markup child as SetAboutText would show it,
    // without showing it (for a window still to come).
    void CheckAboutTextAhead(const QString& text);

    // Whether a link of the text view may leave the program.
    static bool IsOpenableLink(const QUrl& url);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QGridLayout* gridLayout = nullptr;
    QLabel* labelGalleryName = nullptr;
    QTextBrowser* editAbout = nullptr;
    QSpacerItem* spacerItem = nullptr;  // left
    QSpacerItem* spacerItem1 = nullptr; // top
    QSpacerItem* spacerItem2 = nullptr; // gap
    QPixmap m_image;
    double m_imageScale = 1.0;
    QPixmap m_scaledImage; // m_image as last drawn smaller (kept while its size holds)
};

} // namespace quorvane
