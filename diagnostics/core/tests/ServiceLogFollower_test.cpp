#include "diagnostics/core/ServiceLogFollower.h"

#include "testing/Sandbox.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vxdiag;

namespace
{

class LogFollowerTest : public vxtest::SandboxTest
{
protected:
    std::string log = sandbox.tmp() + "/service.log";
    QString answer;
    bool connected = true;
    int asked = 0;
    CServiceLogFollower follower{[this]
                                 {
                                     ++asked;
                                     return answer;
                                 },
                                 [this] { return connected; }};

    void append(const std::string& text)
    {
        QFile file(QString::fromStdString(log));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(text.data(), qint64(text.size()));
    }
};

TEST_F(LogFollowerTest, TailThenAppendsThenShrink)
{
    std::string big;
    for (int i = 0; big.size() < 300000; ++i)
        big += "line " + std::to_string(i) + "\n";
    append(big);
    answer = QString::fromStdString(log);

    auto first = follower.Start();
    EXPECT_FALSE(first.clear);
    const QString tail = QString::fromStdString(big.substr(big.size() - 102400)).trimmed();
    EXPECT_TRUE(first.text == tail) << first.text.size(); // the last 100 KB, trimmed
    EXPECT_TRUE(follower.Poll().text.isEmpty());

    append("  appended one\nappended two\n");
    auto more = follower.Poll();
    EXPECT_FALSE(more.clear);
    EXPECT_EQ(more.text, QStringLiteral("appended one\nappended two"));

    ASSERT_TRUE(QFile::resize(QString::fromStdString(log), 0));
    append("fresh start\n");
    auto shrunk = follower.Poll();
    EXPECT_TRUE(shrunk.clear);
    EXPECT_EQ(shrunk.text, QStringLiteral("fresh start"));
    EXPECT_EQ(asked, 1);
}

// A log named only after start-up is read whole, from its beginning; no
// request is made while disconnected, and an unanswered one waits out the
// back-off.
TEST_F(LogFollowerTest, LateNamingAndBackOff)
{
    std::string big(150000, 'x');
    append(big + "\n");
    follower.SetRetryDelayMs(60 * 60 * 1000);

    connected = false;
    EXPECT_TRUE(follower.Start().text.isEmpty());
    EXPECT_EQ(asked, 0);
    connected = true;
    follower.Poll();
    EXPECT_EQ(asked, 1);
    answer = QString::fromStdString(log);
    follower.Poll(); // within the back-off: not asked again
    EXPECT_EQ(asked, 1);

    follower.SetRetryDelayMs(0);
    EXPECT_TRUE(follower.Poll().text.isEmpty()); // named now
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(follower.Poll().text.size(), 150000);
    EXPECT_EQ(asked, 2);
}

} // namespace
