// The Tab-chain walker the window tests use: it must pass a plain form and
// catch the traps a keyboard user meets.
#include "testing/TabChain.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <functional>
#include <gtest/gtest.h>

namespace
{

// A button that sends Tab back to the first control, so the chain circles
// without ever reaching what follows it.
class BouncingButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    // The control that Tab from this button hands focus to. It must be set before the walk reaches
    // the button, because focusNextPrevChild uses it directly.
    QWidget* target = nullptr;

protected:
    // Ignores the direction and returns true, which tells Qt the move was handled. So Tab and
    // Shift+Tab from here both land on target, and the chain circles back.
    bool focusNextPrevChild(bool) override
    {
        target->setFocus(Qt::TabFocusReason);
        return true;
    }
};

// A dialog holding a line edit named "name" followed by an Ok/Cancel box: three controls the walk
// visits in that order.
struct Form
{
    QDialog dialog;
    QLineEdit* name = nullptr;
    QPushButton* ok = nullptr;
    Form()
    {
        auto* layout = new QVBoxLayout(&dialog);
        name = new QLineEdit(&dialog);
        name->setObjectName("name");
        layout->addWidget(name);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        ok = buttons->button(QDialogButtonBox::Ok);
        layout->addWidget(buttons);
    }
    // Index 1 puts the added control between the line edit and the button box, so the walk must
    // get through it to reach Ok. The layout reparents the parentless widgets the cases create, so
    // the dialog deletes them.
    void add(QWidget* w) { static_cast<QVBoxLayout*>(dialog.layout())->insertWidget(1, w); }
};

struct TrapCase
{
    const char* what;
    std::function<void(Form&)> build;
    const char* problem; // empty: the walk passes
};

TEST(TabChainTest, PassesPlainFormsAndCatchesTraps)
{
    // Tab passes a read-only view with tabChangesFocus and a table with tab navigation off. A
    // navigating table and an editable text edit keep Tab, and the report names them by
    // objectName.
    const TrapCase cases[] = {
        {"plain form", [](Form&) {}, ""},
        {"read-only text view",
         [](Form& f)
         {
             auto* view = new QTextEdit;
             view->setReadOnly(true);
             view->setTabChangesFocus(true);
             f.add(view);
         },
         ""},
        {"table without tab navigation",
         [](Form& f)
         {
             auto* table = new QTableWidget(2, 2);
             table->setTabKeyNavigation(false);
             f.add(table);
         },
         ""},
        {"table with tab navigation",
         [](Form& f)
         {
             auto* table = new QTableWidget(2, 2);
             table->setObjectName("table");
             table->setTabKeyNavigation(true);
             table->setCurrentCell(0, 0);
             f.add(table);
         },
         "does not leave table"},
        {"editor that takes Tab",
         [](Form& f)
         {
             auto* edit = new QTextEdit;
             edit->setObjectName("log");
             f.add(edit);
         },
         "does not leave log"},
        {"chain that circles",
         [](Form& f)
         {
             auto* bounce = new BouncingButton("Bounce");
             bounce->setObjectName("bounce");
             bounce->target = f.name;
             f.add(bounce);
         },
         "never reaches"},
    };
    for (const TrapCase& c : cases)
    {
        // A new Form for each case, so each case's added widget is destroyed with its dialog
        // before the next case runs.
        Form form;
        c.build(form);
        form.name->setFocus();
        const QString problem = vxtest::TabChainProblem(&form.dialog);
        // An empty expected problem means the walk must report nothing. Otherwise the report only
        // has to contain the phrase, so the walker may add detail.
        if (*c.problem == '\0')
            EXPECT_TRUE(problem.isEmpty()) << c.what << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QString::fromLatin1(c.problem)))
                << c.what << ": " << problem.toStdString();
    }
}

TEST(TabChainTest, VisitsEveryControlOnceInOrder)
{
    Form form;
    form.name->setFocus();
    const vxtest::TabWalk walk = vxtest::WalkTabChain(&form.dialog);
    ASSERT_TRUE(walk.ok) << walk.problem.toStdString();
    // Name, Ok and Cancel; only the first two positions are checked.
    ASSERT_EQ(walk.visited.size(), 3);
    EXPECT_EQ(walk.visited[0], form.name);
    EXPECT_EQ(walk.visited[1], form.ok);
}

} // namespace
