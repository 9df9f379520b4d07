/*
 * Builds the side panel as a grid: column 0 holds only the left spacer, column 1 holds the top
 * spacer, the title, the gap spacer and the text view, row by row, all over an image the widget
 * paints itself. SetImage and SetImageScale decide how that image is drawn, and paintEvent keeps a
 * smaller copy for as long as the panel's size stays the same. A link clicked in the text view
 * reaches the browser only after IsOpenableLink accepts it.
 */
#include "installer/wizard/AboutWidget.h"

#include "installer/wizard/SafeTextView.h"
#include "platform/services/UrlOpener.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QUrl>

namespace quorvane
{

AboutWidget::AboutWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AboutWidget"));
    // No background fill: paintEvent draws the image as the whole background.
    setAutoFillBackground(false);

    gridLayout = new QGridLayout(this);
    // No spacing or margins, so the spacers alone place the text; SetTextOffsetX(20) puts the
    // title exactly 20 pixels from the left edge.
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);

    labelGalleryName = new QLabel(this);
    labelGalleryName->setAlignment(Qt::AlignHCenter);
    labelGalleryName->setObjectName(QStringLiteral("labelGalleryName"));
    // A gallery name is shown as it stands, never as markup.
    labelGalleryName->setTextFormat(Qt::PlainText);

    editAbout = new QTextBrowser(this);
    editAbout->setObjectName(QStringLiteral("editAbout"));
    // The about text comes with the collection: it loads nothing from outside.
    InstallSafeDocument(editAbout);
    editAbout->setReadOnly(true);
    // Links are handed to anchorClicked and filtered there.
    editAbout->setOpenExternalLinks(false);
    // With open links off, QTextBrowser only emits anchorClicked and does not load the target as
    // its own source.
    editAbout->setOpenLinks(false);
    editAbout->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    editAbout->setFrameShape(QFrame::NoFrame);
    editAbout->setFrameShadow(QFrame::Plain);
    // Until SetAboutText shows it, the panel has just the image and the title.
    editAbout->hide();
    connect(editAbout, &QTextBrowser::anchorClicked, this,
            [](const QUrl& url)
            {
                // A refused link does nothing at all, with no message and no navigation.
                if (IsOpenableLink(url))
                    OpenUrlInBrowser(url);
            });

    spacerItem = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    spacerItem1 = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    spacerItem2 = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    // Row 0 carries the top offset in column 1 and the left offset in column 0; the title sits in
    // row 1, the gap in row 2 and the text in row 3.
    gridLayout->addItem(spacerItem, 0, 0, 1, 1);
    gridLayout->addItem(spacerItem1, 0, 1, 1, 1);
    gridLayout->addWidget(labelGalleryName, 1, 1, 1, 1);
    gridLayout->addItem(spacerItem2, 2, 1, 1, 1);
    gridLayout->addWidget(editAbout, 3, 1, 1, 1);
}

AboutWidget::~AboutWidget() = default;

bool AboutWidget::IsOpenableLink(const QUrl& url)
{
    // The scheme is lower-cased, so "HTTPS:" or "Mailto:" pass too; an invalid URL is refused
    // whatever its scheme.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                             scheme == QLatin1String("mailto"));
}

void AboutWidget::SetImage(const QPixmap& image)
{
    m_image = image;
    // A new image starts at full scale with no cached copy, so an earlier SetImageScale does not
    // carry over to it.
    m_imageScale = 1.0;
    m_scaledImage = QPixmap();
    setMinimumSize(image.width(), image.height());
}

void AboutWidget::SetImageScale(double factor)
{
    // The factor is clamped first: 1.5 becomes 1 and -0.2 becomes 0. An equal factor returns
    // without a new layout or a repaint.
    factor = qBound(0.0, factor, 1.0);
    if (factor == m_imageScale)
        return;
    m_imageScale = factor;
    // For an 800x600 image at 0.5, the minimum size becomes 400x300; qRound turns 0.333 of 601
    // into 200.
    setMinimumSize(qRound(m_image.width() * factor), qRound(m_image.height() * factor));
    update();
}

void AboutWidget::SetTextOffsetX(int x)
{
    // Only the width is set here, and only the height in the next two setters, so each spacer
    // moves the text along one axis.
    spacerItem->changeSize(x, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
}

void AboutWidget::SetTextOffsetY(int y)
{
    spacerItem1->changeSize(0, y, QSizePolicy::Minimum, QSizePolicy::Minimum);
}

void AboutWidget::SetTextSpacing(int spacing)
{
    spacerItem2->changeSize(0, spacing, QSizePolicy::Minimum, QSizePolicy::Minimum);
}

void AboutWidget::SetLabelText(const QString& text)
{
    labelGalleryName->setText(text);
}

void AboutWidget::SetAboutText(const QString& text)
{
    SetOutsideText(editAbout, text);
    editAbout->show();
}

void AboutWidget::CheckAboutTextAhead(const QString& text)
{
    CheckOutsideTextAhead(editAbout, text);
}

void AboutWidget::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        // At full scale the image is drawn into the whole rectangle, so a panel of other
        // proportions stretches it.
        if (!m_image.isNull() && m_imageScale == 1.0)
            painter.drawPixmap(QRect(0, 0, width(), height()), m_image);
        else if (!m_image.isNull())
        {
            // The image gave way to the screen: smaller, never out of
            // proportion; scaled once for each size the panel takes.
            const QSize drawn = m_image.size().scaled(size(), Qt::KeepAspectRatio);
            // The smooth rescale runs only when the target size changes; an 800x600 image in a
            // 400x400 panel is drawn at 400x300. An empty size, as for a panel of zero width,
            // skips both scaling and drawing.
            if (m_scaledImage.size() != drawn && !drawn.isEmpty())
                m_scaledImage = m_image.scaled(drawn, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            if (!drawn.isEmpty())
                painter.drawPixmap(0, 0, m_scaledImage);
        }
    }
    // The painter's scope has closed, so it is destroyed before the base class paints.
    QWidget::paintEvent(event);
}

} // namespace quorvane
