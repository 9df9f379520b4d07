// The gallery chooser's form on a bare dialog: names, kinds, sizes and
// policies of its parts, its texts in their context, and no behaviour of
// its own (the chooser dialog makes every connection).
#include "installer/wizard/GalleryChooserForm.h"
#include "installer/wizard/tests/DialogTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

// Builds the generated form on a plain QDialog with no chooser logic, then checks its translated
// texts, its object names, the nesting of its layouts, the list's view settings and that none of
// its buttons does anything.
TEST(GalleryChooserForm, PartsAndTexts)
{
    // Installed before setupUi so that its retranslation finds the German catalogue; it is removed
    // when the test ends.
    dialogtest::ScopedTranslations translations;
    ASSERT_TRUE(translations.loaded());
    QDialog dialog;
    Ui::GalleryChooser form;
    form.setupUi(&dialog);

    EXPECT_EQ(dialog.objectName(), QStringLiteral("GalleryChooser"));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Galerie wählen"));
    EXPECT_EQ(form.uninstallButton->text(), QStringLiteral("Deinstallieren"));
    EXPECT_EQ(form.openButton->text(), QStringLiteral("Other Gallery...")); // no translation in the catalogue
    EXPECT_EQ(form.label->text(), QStringLiteral("Select a Gallery to manage"));

    struct Named
    {
        const char* name;
        QObject* object;
    };
    // Every part is checked two ways: its objectName matches, and findChild with that name returns
    // the same object, so later lookups by name reach these exact widgets.
    for (const Named& n : {Named{"vboxLayout", form.vboxLayout}, Named{"label", form.label},
                           Named{"listWidget", form.listWidget}, Named{"hboxLayout", form.hboxLayout},
                           Named{"uninstallButton", form.uninstallButton},
                           Named{"openButton", form.openButton}, Named{"buttonBox", form.buttonBox}})
    {
        EXPECT_EQ(n.object->objectName(), QString::fromUtf8(n.name));
        EXPECT_EQ(dialog.findChild<QObject*>(QString::fromUtf8(n.name)), n.object) << n.name;
    }
    EXPECT_EQ(dialog.layout(), form.vboxLayout);
    EXPECT_EQ(form.vboxLayout->spacing(), 6);
    EXPECT_EQ(form.vboxLayout->contentsMargins(), QMargins(9, 9, 9, 9));
    EXPECT_EQ(form.hboxLayout->spacing(), 6);
    EXPECT_EQ(form.hboxLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    // The button row holds, in this order, uninstall, open, an expanding spacer and the button
    // box, so the spacer pushes OK and Cancel to the right edge.
    ASSERT_EQ(form.hboxLayout->count(), 4);
    EXPECT_EQ(form.hboxLayout->itemAt(0)->widget(), form.uninstallButton);
    EXPECT_EQ(form.hboxLayout->itemAt(1)->widget(), form.openButton);
    QSpacerItem* spacer = form.hboxLayout->itemAt(2)->spacerItem();
    ASSERT_NE(spacer, nullptr);
    EXPECT_EQ(spacer->sizeHint(), QSize(131, 31));
    EXPECT_EQ(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(form.hboxLayout->itemAt(3)->widget(), form.buttonBox);
    EXPECT_EQ(form.buttonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    QListWidget* list = form.listWidget;
    EXPECT_EQ(list->frameShape(), QFrame::Panel);
    // Tab leaves the list for the buttons; the arrows move within it.
    EXPECT_FALSE(list->tabKeyNavigation());
    EXPECT_TRUE(list->alternatingRowColors());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->resizeMode(), QListView::Adjust);
    EXPECT_EQ(list->layoutMode(), QListView::SinglePass);
    EXPECT_EQ(list->spacing(), 1);
    EXPECT_EQ(list->viewMode(), QListView::ListMode);
    EXPECT_EQ(list->modelColumn(), 0);
    EXPECT_TRUE(list->uniformItemSizes());

    dialog.show();
    // expandedTo takes the larger value in each dimension, so the dialog is 423 x 179 unless its
    // minimum size hint is larger.
    EXPECT_EQ(dialog.size(), QSize(423, 179).expandedTo(dialog.minimumSizeHint()));
    // Items are added only so the screenshot shows rows; the form itself adds none.
    list->addItems({QStringLiteral("Sea Shells"), QStringLiteral("Mountain Flowers")});
    dialogtest::SaveScreenshot(&dialog, "gallery_chooser");

    // Nothing is connected: OK, Cancel and the two push buttons do nothing.
    form.buttonBox->button(QDialogButtonBox::Ok)->click();
    form.buttonBox->button(QDialogButtonBox::Cancel)->click();
    form.uninstallButton->click();
    form.openButton->click();
    // Runs any queued reactions to the clicks. A dialog that is still visible, with a result of 0
    // (neither accepted nor rejected), shows that none of the clicks reached a slot.
    QApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
}
