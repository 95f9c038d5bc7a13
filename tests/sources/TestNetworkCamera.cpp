// Network cameras against real servers on 127.0.0.1: an RTSP server in this process and an
// HTTP MJPEG server, both started here; the video source runs with no page, as the service
// runs it.
#include "Clock.h"
#include "FrameCounter.h"
#include "LogRecorder.h"
#include "MjpegServer.h"
#include "PasswordScrambler.h"
#include "RtspTestServer.h"
#include "SourceOwner.h"
#include "Utils/Classes/NetworkSource.h"
#include "WaitUntil.h"
#include "sources/SourceEngine.h"
#include "sources/VideoSourceEngine.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {
const QString Password = QStringLiteral("pa55 w:rd@cam");

class NetworkCameraTest : public ::testing::Test
{
protected:
    QTemporaryDir data;
    SourceOwner owner;
    LogRecorder log;
    std::unique_ptr<SourceEngine> engine;

    void TearDown() override { engine.reset(); }
    // The service's way: a settings file naming the camera as the one to use.
    void Make(const QString& url, const QString& user = QString(), const QString& password = QString(),
              QStringList more = {})
    {
        QStringList settings = {"SourceType = 1",
                                "SourceVideoDeviceID = network:Porch",
                                "SourceNetworkCameraCount = 1",
                                "SourceNetworkCamera1Name = Porch",
                                "SourceNetworkCamera1URL = " + url,
                                "SourceNetworkCamera1User = " + user,
                                "SourceNetworkCamera1Password = " + ScramblePassword(password)};
        settings += more;
        engine = std::make_unique<SourceEngine>(SystemClock(), data.path() + "/");
        engine->SetOwner(&owner);
        engine->LoadSettings(settings);
    }
    VideoSourceEngine& Video() { return *engine->VideoSource(); }
    bool Logged(const QString& text, int timeoutMs = 10000)
    {
        return WaitUntil([&] { return !log.Starting(text).isEmpty(); }, timeoutMs);
    }
    bool Connected(int timeoutMs = 10000)
    {
        return WaitUntil(
            [&] {
                return Video().State() == VideoSourceEngine::ConnectionState::Connected &&
                       Video().LastStill().Width() > 0;
            },
            timeoutMs);
    }
    // One cycle's request and its answer (null: an answer without a picture).
    const ImageFrame* Still()
    {
        const std::size_t before = owner.answers.size();
        engine->RequestImage(&owner, false);
        if (!WaitUntil([&] { return owner.answers.size() > before; }, 8000))
            return nullptr;
        return owner.answers.back().get();
    }
    void ExpectNoPasswordLogged()
    {
        for (const auto& entry : log.entries)
            EXPECT_FALSE(entry.text.contains(Password)) << entry.text.toStdString();
    }
};
} // namespace

// Listed beside the local devices, connected at its first picture, stills at the stream's size
// for every cycle, the live picture for a display.
TEST_F(NetworkCameraTest, AnRtspCameraIsListedConnectedAndGivesStillsAndTheLivePicture)
{
    RtspTestServer server({.width = 352, .height = 288, .fps = 15, .user = "viewer", .password = Password});
    ASSERT_TRUE(server.Start()) << server.Trouble().toStdString();
    Make(server.Url(), "viewer", Password);
    FrameCounter display(QSize(176, 144));
    Video().AttachDisplay(&display);
    ASSERT_TRUE(Connected());
    EXPECT_TRUE(std::any_of(Video().Devices().begin(), Video().Devices().end(),
                            [](const VideoDeviceInfo& device) { return device.name == "Porch"; }));
    EXPECT_EQ(Video().CheckedDevice(), "network:Porch");
    EXPECT_EQ(log.Starting("Connecting to Porch (" + server.Url() + ")").size(), 1u);
    EXPECT_EQ(engine->GetSourceStatusText(), "Source: Video Device - Connected to Porch");
    for (int i = 0; i < 2; ++i) {
        const ImageFrame* still = Still();
        ASSERT_NE(still, nullptr) << "cycle " << i;
        EXPECT_EQ(still->Width(), 352);
        EXPECT_EQ(still->Height(), 288);
    }
    ASSERT_TRUE(WaitUntil([&] { return display.frames > 3; })) << "the live picture";
    EXPECT_EQ(display.lastWidth, 176);
    ASSERT_TRUE(WaitUntil([&] { return Video().StreamSizeText() == "352 x 288"; }));
    Video().DetachDisplay(&display);
    ExpectNoPasswordLogged();
}

TEST_F(NetworkCameraTest, AnHttpMjpegCameraGivesStills)
{
    MjpegServer server({.width = 320, .height = 240, .fps = 10, .user = "viewer", .password = Password});
    ASSERT_TRUE(server.Start()) << server.Trouble().toStdString();
    Make(server.Url(), "viewer", Password);
    ASSERT_TRUE(Connected());
    const ImageFrame* still = Still();
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->Width(), 320);
    EXPECT_EQ(still->Height(), 240);
    ExpectNoPasswordLogged();
}

// A wrong password is said as such, for RTSP and HTTP alike; the camera is tried again later
// (the password may be mended on the camera), and the password never reaches the log.
TEST_F(NetworkCameraTest, AWrongPasswordIsRefusedWithAClearLine)
{
    RtspTestServer rtsp({.user = "viewer", .password = "the right one"});
    ASSERT_TRUE(rtsp.Start()) << rtsp.Trouble().toStdString();
    MjpegServer http({.user = "viewer", .password = "the right one"});
    ASSERT_TRUE(http.Start()) << http.Trouble().toStdString();
    for (const QString& url : {rtsp.Url(), http.Url()}) {
        SCOPED_TRACE(url.toStdString());
        log.entries.clear();
        Make(url, "viewer", Password);
        ASSERT_TRUE(Logged("Could not connect with device"));
        EXPECT_EQ(log.Starting("Video device error - the camera refused the user name and password (").size(),
                  1u);
        ASSERT_TRUE(Logged("Video device reconnecting in 2 s"));
        EXPECT_EQ(Video().ReconnectingDevice(), "network:Porch");
        ExpectNoPasswordLogged();
        engine.reset();
    }
}

// The camera's server goes: the connection is lost, attempts follow with growing waits while it
// is away, and once it is back on its port the stills come again with nobody doing anything.
TEST_F(NetworkCameraTest, AnRtspServerThatRestartsIsConnectedAgainByItself)
{
    RtspTestServer server({.width = 320, .height = 240, .fps = 15});
    ASSERT_TRUE(server.Start()) << server.Trouble().toStdString();
    const quint16 port = server.Port();
    Make(server.Url());
    Video().SetReconnectDelays(300, 1200);
    ASSERT_TRUE(Connected());
    server.Stop();
    ASSERT_TRUE(Logged("Video device disconnected unexpectedly - "));
    ASSERT_TRUE(Logged("Video device reconnecting in 0.3 s"));
    ASSERT_TRUE(Logged("Video device reconnecting in 0.6 s"));
    ASSERT_TRUE(Logged("Video device reconnecting in 1.2 s"));
    EXPECT_GE(log.Starting("Could not connect with device").size(), 2u) << "attempts while it is away";
    EXPECT_TRUE(engine->GetSourceStatusText().contains(" - reconnecting in "));
    const ImageFrame* during = Still();
    EXPECT_EQ(during, nullptr) << "a cycle during the outage has no picture";

    ASSERT_TRUE(server.Start(port)) << server.Trouble().toStdString();
    ASSERT_TRUE(Logged("Video device reconnected", 15000));
    ASSERT_TRUE(Connected());
    const ImageFrame* after = Still();
    ASSERT_NE(after, nullptr) << "the first cycle after the return has its picture";
    EXPECT_EQ(after->Width(), 320);
}

TEST_F(NetworkCameraTest, AnHttpServerThatRestartsIsConnectedAgainByItself)
{
    MjpegServer server;
    ASSERT_TRUE(server.Start()) << server.Trouble().toStdString();
    const quint16 port = server.Port();
    Make(server.Url());
    Video().SetReconnectDelays(300, 1200);
    ASSERT_TRUE(Connected());
    server.Stop();
    ASSERT_TRUE(Logged("Video device disconnected unexpectedly - Stream Finished"));
    ASSERT_TRUE(Logged("Video device reconnecting in 0.6 s"));
    ASSERT_TRUE(server.Start(port)) << server.Trouble().toStdString();
    ASSERT_TRUE(Logged("Video device reconnected", 15000));
    ASSERT_NE(Still(), nullptr);
}

// A server that takes the connection and never answers: no picture within the camera's limit
// fails the attempt, with a line that says so, and the next attempt follows.
TEST_F(NetworkCameraTest, ACameraThatNeverAnswersFailsWithinItsLimit)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    std::vector<QTcpSocket*> held; // kept open, never answered
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection())
            held.push_back(socket);
    });
    Make(QStringLiteral("rtsp://127.0.0.1:%1/cam").arg(silent.serverPort()), {}, {},
         {"SourceNetworkCameraTimeout = 1500"});
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(Logged("Could not connect with device", 8000));
    EXPECT_LT(since.elapsed(), 6000);
    EXPECT_FALSE(held.empty()) << "it did reach the server";
    ASSERT_TRUE(Logged("Video device reconnecting in 2 s"));
}

// Low CPU holds for a network camera too: the capture thread rests between frames.
TEST_F(NetworkCameraTest, LowCpuSlowsTheFramesTaken)
{
    RtspTestServer server({.width = 320, .height = 240, .fps = 25});
    ASSERT_TRUE(server.Start()) << server.Trouble().toStdString();
    Make(server.Url(), {}, {},
         {"SourceVideoDeviceLowCPU = Yes", "SourceVideoDeviceLowCPUInterframeDelay = 400"});
    FrameCounter display(QSize(160, 120));
    Video().AttachDisplay(&display);
    ASSERT_TRUE(Connected());
    EXPECT_EQ(Video().InterframeDelay(), 400);
    QTest::qWait(1500); // past the unthrottled second after the first still
    const int before = display.frames;
    QTest::qWait(3000);
    const int frames = display.frames - before;
    EXPECT_GT(frames, 0);
    EXPECT_LE(frames, 12) << "25 frames a second free, about 2.5 with the delay";
    // Frames that come while the capture thread rests are dropped before decoding: a still
    // asked for meanwhile still comes, from the next frame.
    for (int i = 0; i < 2; ++i) {
        const ImageFrame* still = Still();
        ASSERT_NE(still, nullptr) << "still " << i;
        EXPECT_EQ(still->Width(), 320);
    }
    Video().DetachDisplay(&display);
}

// Removing the camera in use lets it go, and Apply then stores no device rather than a camera
// that no longer exists; a settings file naming a camera it does not list chooses none, and
// says so.
TEST_F(NetworkCameraTest, ARemovedCameraIsNeitherUsedNorStored)
{
    RtspTestServer server;
    ASSERT_TRUE(server.Start()) << server.Trouble().toStdString();
    Make(server.Url());
    ASSERT_TRUE(Connected());
    Video().RemoveNetworkCamera("network:Porch");
    ASSERT_TRUE(
        WaitUntil([&] { return Video().State() == VideoSourceEngine::ConnectionState::Disconnected; }));
    EXPECT_EQ(Video().SelectedDevice(), "");
    EXPECT_EQ(Video().ReconnectingDevice(), "");
    QTest::qWait(300);
    EXPECT_EQ(log.Starting("Connecting to").size(), 1u) << "not tried again";

    engine.reset();
    log.entries.clear();
    engine = std::make_unique<SourceEngine>(SystemClock(), data.path() + "/");
    engine->SetOwner(&owner);
    engine->LoadSettings({"SourceType = 1", "SourceVideoDeviceID = network:Ghost"});
    EXPECT_EQ(Video().SelectedDevice(), "");
    EXPECT_TRUE(Logged("The network camera Ghost is not among the cameras - no video device chosen"));
}

// Credentials never reach the log, wherever a camera's address hides them: in the user part
// (percent-encoded), in the query, or in the path as some cameras take them; nor through
// GStreamer's own words, which may quote the address.
TEST_F(NetworkCameraTest, CredentialsAnywhereInTheAddressStayOutOfTheLog)
{
    EXPECT_EQ(NetworkSource::ShownUrl("rtsp://10.0.0.7/user=admin&password=" + Password + "&channel=1"),
              "rtsp://10.0.0.7/user=...&password=...&channel=1");
    EXPECT_EQ(NetworkSource::ShownUrl("http://cam/cgi/pwd=x;usr=y/video.mjpg"),
              "http://cam/cgi/pwd=...;usr=.../video.mjpg");
    const NetworkStream stream{"rtsp://viewer:pa55%20w%3Ard%40cam@127.0.0.1:9/x?pwd=1", "viewer", Password};
    const QString masked = NetworkSource::Masked(
        "Invalid URI \"" + stream.url + "\" - " + Password + " " + QUrl::toPercentEncoding(Password), stream);
    EXPECT_FALSE(masked.contains("pa55")) << masked.toStdString();
    EXPECT_TRUE(masked.contains("rtsp://127.0.0.1:9/x?...")) << masked.toStdString();

    // End to end: the user and password typed into the address of a camera whose server is not
    // there, so that GStreamer complains about it.
    Make("rtsp://viewer:" + QString::fromLatin1(QUrl::toPercentEncoding(Password)) +
         "@127.0.0.1:9/cam?pwd=" + Password.left(4));
    ASSERT_TRUE(Logged("Could not connect with device"));
    EXPECT_EQ(log.Starting("Connecting to Porch (rtsp://127.0.0.1:9/cam?...)").size(), 1u);
    EXPECT_EQ(log.Starting("Video device error - ").size(), 1u) << "GStreamer's words, masked";
    for (const auto& entry : log.entries)
        EXPECT_FALSE(entry.text.contains("pa55")) << entry.text.toStdString();
}

// While a network camera is waited for, a change of the local devices (the list made again)
// keeps it checked and chosen: an Apply then neither forgets it nor ends the waiting, and
// the pause is not cut short.
TEST_F(NetworkCameraTest, AWaitedForCameraStaysChosenThroughADeviceChangeAndApply)
{
    RtspTestServer server({.user = "viewer", .password = "the right one"});
    ASSERT_TRUE(server.Start()) << server.Trouble().toStdString();
    Make(server.Url(), "viewer", Password);
    Video().SetReconnectDelays(60000, 60000);
    ASSERT_TRUE(Logged("Video device reconnecting in 60 s"));
    Video().RelistDevices();
    EXPECT_EQ(Video().CheckedDevice(), "network:Porch");
    EXPECT_EQ(Video().SelectedDevice(), "network:Porch");
    SourceSettings applied = engine->Settings();
    applied.videoDeviceId = Video().SelectedDevice(); // what the page's Apply hands back
    engine->ApplySettings(applied);
    EXPECT_EQ(Video().ReconnectingDevice(), "network:Porch");
    QTest::qWait(300);
    EXPECT_EQ(log.Starting("Connecting to").size(), 1u) << "the pause holds";
}
