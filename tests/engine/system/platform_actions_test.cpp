/*
 * Checks how requests to the device, such as opening an address, composing a message or asking for
 * a rating, are refused, recorded or launched. Most tests use record-only mode, where an accepted
 * request is added to a list that the test reads back and no program is started. The launch tests
 * run a real child process, a small script that sends its arguments back through a FIFO. Where a
 * refusal or failure should be reported, a LogCapture made before the call collects the log lines.
 */
#include "engine/system/platform_actions.hpp"

#include "engine/core/log.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using engine::DeviceProfile;
using engine::PlatformActions;

// Starts from the default profile and replaces only the three capabilities, so a test depends on
// just the flags it passes.
DeviceProfile deviceWith(bool sms, bool mail, bool rating) {
    DeviceProfile d = engine::defaultDeviceProfile();
    d.capabilities = {.canSendSms = sms, .canSendMail = mail, .ratingPopupAvailable = rating};
    return d;
}

TEST(PlatformActions, RecordOnlyRecordsAddresses) {
    // The opener path does not exist, yet openUrl succeeds, which shows that record-only mode does
    // not need it.
    PlatformActions actions(deviceWith(false, true, false), PlatformActions::Mode::recordOnly, "/nonexistent/opener");
    EXPECT_TRUE(actions.openUrl("https://quillow.example/apps?id=1"));
    // The scheme is matched without regard to case, and the address is recorded exactly as given.
    EXPECT_TRUE(actions.openUrl("HTTP://Example.test/"));
    EXPECT_EQ(actions.openedUrls(), (std::vector<std::string>{"https://quillow.example/apps?id=1", "HTTP://Example.test/"}));
}

TEST(PlatformActions, RefusesAddressesTheOpenerShouldNotSee) {
    engine::LogCapture log;
    PlatformActions actions(deviceWith(false, true, false), PlatformActions::Mode::recordOnly);
    // Covers option-like text, schemes that are not accepted, a scheme starting with a digit, an
    // empty scheme, missing ones, and a line break inside an otherwise good address.
    for (const std::string url : {"--help", "-x http://a", "file:///etc/passwd", "javascript:alert(1)", "",
                                  "no scheme here", "1http://x", "https://a\nb", "://x"}) {
        EXPECT_FALSE(actions.openUrl(url)) << url;
    }
    EXPECT_TRUE(actions.openedUrls().empty());
    // One log line for each of the nine addresses, the empty one included.
    EXPECT_EQ(log.count("openUrl: refused"), 9);
}

TEST(PlatformActions, MailComposerIsAPercentEncodedMailtoAddress) {
    PlatformActions actions(deviceWith(false, true, false), PlatformActions::Mode::recordOnly);
    // An empty recipient is allowed and leaves nothing between "mailto:" and the question mark.
    ASSERT_TRUE(actions.composeMail("", "Quillow Bingo Highscore", "I scored 1,234,567 & more?\nYes=true"));
    // The HTML body is turned into plain text before encoding: tags go, &amp; becomes &, and <br/>
    // becomes a line break. A link becomes its text followed by its address, but the address is
    // written once when both are the same, as in the second link.
    ASSERT_TRUE(actions.composeMail("a@b.test", "Hi", "<p>I scored <b>1,234</b> &amp; more</p>"
                                    "<a href=\"https://quillow.example/app\">Play now</a><br/>"
                                    "<a href='https://x.test/'>https://x.test/</a>", true));
    ASSERT_EQ(actions.openedUrls().size(), 2u);
    EXPECT_EQ(actions.openedUrls()[0],
              "mailto:?subject=Quillow%20Bingo%20Highscore&body=I%20scored%201%2C234%2C567%20%26%20more%3F%0AYes%3Dtrue");
    EXPECT_EQ(actions.openedUrls()[1],
              "mailto:a@b.test?subject=Hi&body=I%20scored%201%2C234%20%26%20more%0APlay%20now%20"
              "https%3A%2F%2Fquillow.example%2Fapp%0Ahttps%3A%2F%2Fx.test%2F");
    ASSERT_EQ(actions.composedMails().size(), 2u);
    // The recorded mail keeps the caller's own values, such as the unencoded subject, beside the
    // encoded address.
    EXPECT_TRUE(actions.composedMails()[1].bodyIsHtml);
    EXPECT_EQ(actions.composedMails()[0].subject, "Quillow Bingo Highscore");
}

TEST(PlatformActions, ComposersAndRatingFollowTheDevice) {
    engine::LogCapture log;
    PlatformActions none(deviceWith(false, false, false), PlatformActions::Mode::recordOnly);
    EXPECT_FALSE(none.canSendSms());
    EXPECT_FALSE(none.canSendMail());
    EXPECT_FALSE(none.ratingPopupAvailable());
    EXPECT_FALSE(none.composeSms("hello"));
    EXPECT_FALSE(none.composeMail("", "s", "b"));
    EXPECT_FALSE(none.showRatingPopup({}));
    // A refused composer must leave no trace in the lists, or callers would see messages that were
    // never offered.
    EXPECT_TRUE(none.openedUrls().empty());
    EXPECT_TRUE(none.composedSms().empty());

    PlatformActions all(deviceWith(true, true, true), PlatformActions::Mode::recordOnly);
    EXPECT_TRUE(all.composeSms("I scored 1,234 on Quillow Bingo http://q.example/"));
    EXPECT_EQ(all.composedSms(), std::vector<std::string>{"I scored 1,234 on Quillow Bingo http://q.example/"});
    EXPECT_EQ(all.openedUrls().back(), "sms:?body=I%20scored%201%2C234%20on%20Quillow%20Bingo%20http%3A%2F%2Fq.example%2F");
    EXPECT_TRUE(all.showRatingPopup({.iosAppId = "123", .nookAppEan = "456", .supportedAndroidStores = {"google"}}));
    ASSERT_EQ(all.ratingPopups().size(), 1u);
    EXPECT_EQ(all.ratingPopups()[0].supportedAndroidStores, std::vector<std::string>{"google"});
    EXPECT_TRUE(log.contains("rating popup: iosAppId=123 nookAppEan=456 supportedAndroidStores=google"));
}

TEST(PlatformActions, VibrateLogsAndScreenStaysOn) {
    engine::LogCapture log;
    PlatformActions actions(deviceWith(false, false, false), PlatformActions::Mode::recordOnly);
    actions.vibrate();
    actions.vibrate();
    EXPECT_EQ(actions.vibrations(), 2);
    EXPECT_EQ(log.count("vibrate"), 2);
    EXPECT_FALSE(actions.screenKeptOn());
    actions.keepScreenOn(true);
    EXPECT_TRUE(actions.screenKeptOn());
}

// Launch mode runs the opener with the address as its one argument; a script stands in for
// xdg-open and reports what it received through a FIFO.
class LaunchTest : public ::testing::Test {
protected:
    // The process id keeps parallel runs apart. Clearing the directory first matters because
    // mkfifo fails if a leftover FIFO has the same name.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("launch_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fifo_ = dir_ / "args";
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
        opener_ = dir_ / "opener";
        // The shell's printf repeats its format for each argument, so one argument "u" arrives as
        // "1|u|". The temporary stream closes at the end of the statement, before the script is
        // made executable and run.
        std::ofstream(opener_) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << fifo_.string() << "'\n";
        fs::permissions(opener_, fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // What the opener wrote, waiting at most 10 s for it to start.
    std::string received() {
        // Without O_NONBLOCK this open would wait for a writer, and would hang for good if the
        // opener never started.
        int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
        std::string out;
        pollfd p{fd, POLLIN, 0};
        // When the script closes its end, poll wakes up and read returns 0, which ends the loop.
        // On a timeout the result is whatever came so far, possibly nothing.
        while (::poll(&p, 1, 10000) > 0) {
            char buffer[4096];
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
        return out;
    }

    fs::path dir_, fifo_, opener_;
};

TEST_F(LaunchTest, TheAddressIsOneArgumentNeverShellText) {
    PlatformActions actions(deviceWith(false, true, false), PlatformActions::Mode::launch, opener_.string());
    // If a shell ever saw this text, the semicolon would end the command and touch would create
    // the file looked for below.
    std::string url = "https://q.example/?a=1;touch " + (dir_ / "pwned").string() + "&b=$(id)`id`'\"|x";
    ASSERT_TRUE(actions.openUrl(url));
    EXPECT_EQ(received(), "1|" + url + "|");
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));
}

TEST_F(LaunchTest, AMissingOpenerIsReported) {
    engine::LogCapture log;
    PlatformActions actions(deviceWith(false, true, false), PlatformActions::Mode::launch,
                            (dir_ / "no-such-opener").string());
    // The failed start has to come back through the return value of openUrl itself, not only
    // through the log.
    EXPECT_FALSE(actions.openUrl("https://q.example/"));
    EXPECT_TRUE(log.contains("no-such-opener"));
}

}  // namespace
