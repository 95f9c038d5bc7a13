#include "Clock.h"
#include "LogRecorder.h"
#include "MessageEvent.h"
#include "NamedMessages.h"
#include "SourceOwner.h"
#include "Utils/Classes/CFloatWnd.h"
#include "Utils/Classes/CaptureTypes.h"
#include "Utils/Classes/TestCamera.h"
#include "Utils/Classes/TestCameraProvider.h"
#include "WaitUntil.h"
#include "pages/CSourceMain.h"
#include "pages/CSourceVideoDevice.h"
#include "pages/CSourceVideoDeviceFloatingWindow.h"
#include "pages/CStreamPropertiesDialog.h"
#include "pages/CVideoPropertiesDialog.h"
#include "pages/CVideoView.h"
#include "pages/CropMouseEditor.h"
#include "pages/NetworkCameraDialog.h"
#include "pages/VideoPropertyPages.h"
#include "sources/SourceEngine.h"
#include "sources/VideoSourceEngine.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSlider>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace {
const QString Second = "pixlet-test-camera:320x240@15";

class VideoSourceTest : public ::testing::Test
{
protected:
    QTemporaryDir data;
    SourceOwner owner;
    LogRecorder log;
    std::unique_ptr<SourceEngine> engine;
    std::unique_ptr<CSourceMain> page;

    void SetUp() override { ASSERT_TRUE(TestCameraProvider::Enable(2)); }
    void TearDown() override
    {
        page.reset();
        engine.reset();
        TestCamera::SetGone(TestCamera::PathPrefix, false);
        TestCamera::SetGone(Second, false);
        TestCamera::SetStalled(TestCamera::PathPrefix, false);
        TestCameraProvider::Enable(0);
    }
    void Make(QStringList settings)
    {
        settings.prepend("SourceType = 1");
        page.reset();
        engine = std::make_unique<SourceEngine>(SystemClock(), data.path() + "/");
        engine->SetOwner(&owner);
        Video().SetDeviceSettleTime(200);
        page = std::make_unique<CSourceMain>(*engine);
        engine->LoadSettings(settings);
    }
    VideoSourceEngine& Video() { return *engine->VideoSource(); }
    CSourceVideoDevice& Page() { return *page->VideoPage(); }
    QListWidgetItem* Item(const QString& name)
    {
        const auto found = Page().DeviceList()->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    bool Logged(const QString& text, int timeoutMs = 10000)
    {
        return WaitUntil([&] { return !log.Starting(text).isEmpty(); }, timeoutMs);
    }
    bool ConnectedTo(const QString& name)
    {
        return WaitUntil([&] {
            return Video().State() == VideoSourceEngine::ConnectionState::Connected &&
                   Video().FriendlyName() == name && Video().LastStill().Width() > 0;
        });
    }
};
} // namespace

TEST_F(VideoSourceTest, TheStoredCameraIsCheckedAndItsStreamShown)
{
    Make({"SourceVideoDeviceID = pixlet-test-camera"});
    EXPECT_EQ(Page().MessageText(), "No Video Devices") << "before the first look at the devices";
    ASSERT_TRUE(ConnectedTo("Pixlet Test Camera"));
    EXPECT_EQ(Item("Pixlet Test Camera")->checkState(), Qt::Checked);
    EXPECT_EQ(Item("Pixlet Test Camera 2")->checkState(), Qt::Unchecked);
    ASSERT_TRUE(WaitUntil([&] { return Page().SizeLabel()->text() == "640 x 480"; }));
    EXPECT_TRUE(Page().RateLabel()->text().endsWith(" fps"));
    EXPECT_TRUE(Page().VideoView()->isVisibleTo(page.get())) << "the live picture instead of a message";
}

TEST_F(VideoSourceTest, UncheckingDisconnectsAndApplyThenForgetsTheDevice)
{
    Make({"SourceVideoDeviceID = pixlet-test-camera"});
    ASSERT_TRUE(ConnectedTo("Pixlet Test Camera"));
    Item("Pixlet Test Camera")->setCheckState(Qt::Unchecked);
    EXPECT_EQ(Video().State(), VideoSourceEngine::ConnectionState::Disconnecting);
    EXPECT_EQ(Page().MessageText(), "Disconnecting");
    ASSERT_TRUE(
        WaitUntil([&] { return Video().State() == VideoSourceEngine::ConnectionState::Disconnected; }));
    EXPECT_EQ(Page().MessageText(), "Disconnected");
    EXPECT_TRUE(Logged("Video device disconnected"));
    page->ApplySourceSettings();
    EXPECT_EQ(engine->Settings().videoDeviceId, "") << "the user let it go";
}

TEST_F(VideoSourceTest, CheckingAnotherCameraSwitchesWhenTheFirstHasEnded)
{
    Make({"SourceVideoDeviceID = pixlet-test-camera"});
    ASSERT_TRUE(ConnectedTo("Pixlet Test Camera"));
    int changes = 0;
    QObject::connect(page.get(), &CSourceMain::Changed, [&] { ++changes; });
    Item("Pixlet Test Camera 2")->setCheckState(Qt::Checked);
    EXPECT_EQ(Item("Pixlet Test Camera")->checkState(), Qt::Unchecked) << "at most one is checked";
    EXPECT_EQ(changes, 1) << "a device checked is a change to apply";
    ASSERT_TRUE(ConnectedTo("Pixlet Test Camera 2"));
    ASSERT_TRUE(WaitUntil([&] { return Video().LastStill().Width() == 320; }));
    page->ApplySourceSettings();
    EXPECT_EQ(engine->Settings().videoDeviceId, Second);
}

TEST_F(VideoSourceTest, AnUnpluggedCameraLeavesTheList)
{
    Make({"SourceVideoDeviceID = pixlet-test-camera"});
    ASSERT_TRUE(ConnectedTo("Pixlet Test Camera"));
    TestCamera::SetGone(TestCamera::PathPrefix, true);
    ASSERT_TRUE(Logged("Video device disconnected unexpectedly - Device Lost"));
    // The list is made again once the device change has settled; until then the item stays.
    if (QListWidgetItem* item = Item("Pixlet Test Camera"))
        EXPECT_EQ(item->checkState(), Qt::Checked) << "kept for its return";
    EXPECT_EQ(Video().ReconnectingDevice(), "pixlet-test-camera");
    ASSERT_TRUE(WaitUntil([&] { return Item("Pixlet Test Camera") == nullptr; }));
    EXPECT_EQ(Page().MessageText(), "Disconnected");
    // Not plugged in at the moment is not forgotten: Apply keeps the stored camera.
    page->ApplySourceSettings();
    EXPECT_EQ(engine->Settings().videoDeviceId, "pixlet-test-camera");
}

// "Low CPU" as the settings file has it slows the stream from the first connection on.
TEST_F(VideoSourceTest, TheStoredLowCpuDelayIsInForceFromTheStart)
{
    Make({"SourceVideoDeviceID = pixlet-test-camera", "SourceVideoDeviceLowCPU = Yes",
          "SourceVideoDeviceLowCPUInterframeDelay = 400"});
    page->resize(800, 600);
    page->show(); // seen: the hidden page's own rest does not hide the delay
    ASSERT_TRUE(ConnectedTo("Pixlet Test Camera"));
    EXPECT_EQ(Video().InterframeDelay(), 400);
    // 30 frames a second free, about 2.5 with the delay.
    const auto rate = [&] { return Page().RateLabel()->text().section(' ', 0, 0).toFloat(); };
    EXPECT_TRUE(WaitUntil([&] { return rate() > 0 && rate() < 5; }, 6000)) << "shown: " << rate() << " fps";
    page->hide();
}

// The page shows the live picture while it exists. When it goes the engine runs on, and the
// preview frames already on their way never reach the page that went; a new page picks the
// picture up again.
TEST_F(VideoSourceTest, TheCameraRunsOnWhenThePageGoesAndShowsOnANewOne)
{
    Make({"SourceVideoDeviceID = pixlet-test-camera"});
    page->resize(800, 600);
    page->show();
    ASSERT_TRUE(ConnectedTo("Pixlet Test Camera"));
    ASSERT_TRUE(WaitUntil([&] { return Page().VideoView()->LiveFramesShown() > 5; }));
    page.reset();
    QTest::qWait(300);
    engine->RequestImage(&owner, false);
    ASSERT_TRUE(WaitUntil([&] { return owner.answers.size() == 1; }));
    EXPECT_TRUE(owner.answers[0]);
    EXPECT_EQ(Video().State(), VideoSourceEngine::ConnectionState::Connected);

    page = std::make_unique<CSourceMain>(*engine);
    page->resize(800, 600);
    page->show();
    EXPECT_EQ(Item("Pixlet Test Camera")->checkState(), Qt::Checked);
    ASSERT_TRUE(WaitUntil([&] { return Page().VideoView()->LiveFramesShown() > 5; }));
    page->hide();
}

namespace {
// Counts the capture thread's confirmations of overlays reaching the page.
class OverlayConfirmations final : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == RegisterNamedMessage(MessageName::CctvMessage) &&
            static_cast<MessageEvent*>(event)->wParam == CaptureMessage::OverlaySet)
            ++count;
        return false;
    }
};
} // namespace

// A burst of refreshes sends the capture thread one overlay, and the newest once that one is
// confirmed: overlays never queue up.
TEST_F(VideoSourceTest, OneOverlayIsInFlightAtATime)
{
    Make({"SourceVideoDeviceID = pixlet-test-camera", "SourceCrop = Yes"});
    ASSERT_TRUE(ConnectedTo("Pixlet Test Camera"));
    OverlayConfirmations confirmations;
    Video().installEventFilter(&confirmations);
    QTest::qWait(500);
    confirmations.count = 0;
    for (int i = 0; i < 20; ++i)
        Video().RefreshVideoDisplay();
    ASSERT_TRUE(WaitUntil([&] { return confirmations.count >= 2; }, 3000)) << "the newest follows the first";
    QTest::qWait(300);
    EXPECT_EQ(confirmations.count, 2);
    Video().removeEventFilter(&confirmations);
}

TEST_F(VideoSourceTest, TheLivePictureReachesTheVideoControl)
{
    Make({"SourceVideoDeviceID = pixlet-test-camera", "SourceCrop = Yes"});
    page->resize(800, 600);
    page->show();
    ASSERT_TRUE(ConnectedTo("Pixlet Test Camera"));
    ASSERT_TRUE(WaitUntil([&] { return Page().VideoView()->LiveFramesShown() > 5; }));
    const ImageFrame& live = Page().VideoView()->LiveFrame();
    EXPECT_GT(live.Width(), 0);
    EXPECT_LE(live.Width(), Page().VideoView()->width());
    page->hide();
}

namespace {
QAction* MenuAction(QMenu* menu, const QString& text)
{
    if (!menu)
        return nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}
} // namespace

// A right-click on the picture offers both pages. The format list stops the stream (the
// picture goes black), OK restarts it in the choice, and Apply stores the choice; the next
// connection comes back in it.
TEST_F(VideoSourceTest, StreamPropertiesChangeAndRememberTheFormat)
{
    Make({"SourceVideoDeviceID = pixlet-test-camera"});
    ASSERT_TRUE(ConnectedTo("Pixlet Test Camera"));
    int changes = 0;
    QObject::connect(page.get(), &CSourceMain::Changed, [&] { ++changes; });
    VideoPropertyPages* pages = Page().PropertyPages();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(50, 50));
    QCoreApplication::sendEvent(Page().VideoView(), &click);
    ASSERT_TRUE(WaitUntil([&] { return pages->Menu() && pages->Menu()->isVisible(); }));
    ASSERT_TRUE(MenuAction(pages->Menu(), "Video Properties..."));
    QAction* stream = MenuAction(pages->Menu(), "Stream Properties...");
    ASSERT_TRUE(stream);
    stream->trigger();
    ASSERT_TRUE(WaitUntil([&] { return pages->StreamDialog() && pages->StreamDialog()->isVisible(); }));
    EXPECT_TRUE(Page().VideoView()->Blackout()) << "the stream stands still";
    CStreamPropertiesDialog* dialog = pages->StreamDialog();
    EXPECT_EQ(dialog->FormatList()->currentRow(), 0) << "the default, the device's first format";
    const QList<QListWidgetItem*> small =
        dialog->FormatList()->findItems("320 x 240, 15.00 fps, YUY2", Qt::MatchExactly);
    ASSERT_EQ(small.size(), 1);
    dialog->FormatList()->setCurrentItem(small[0]);
    dialog->accept();
    ASSERT_TRUE(WaitUntil([&] { return Video().LastStill().Width() == 320; }));
    EXPECT_FALSE(Page().VideoView()->Blackout());
    EXPECT_EQ(changes, 1) << "a changed format is a change to apply";
    page->ApplySourceSettings();
    EXPECT_EQ(engine->Settings().videoDeviceFormat, "YUY2 320x240 15/1");

    // Unplugged and back: the camera reconnects in the stored format.
    Item("Pixlet Test Camera")->setCheckState(Qt::Unchecked);
    ASSERT_TRUE(WaitUntil([&] { return !Video().CaptureRunning(); }));
    Item("Pixlet Test Camera")->setCheckState(Qt::Checked);
    ASSERT_TRUE(ConnectedTo("Pixlet Test Camera"));
    EXPECT_EQ(Video().LastStill().Width(), 320);

    // Another camera does not inherit the format.
    Item("Pixlet Test Camera 2")->setCheckState(Qt::Checked);
    ASSERT_TRUE(WaitUntil([&] { return Video().FriendlyName() == "Pixlet Test Camera 2"; }));
    ASSERT_TRUE(ConnectedTo("Pixlet Test Camera 2"));
    page->ApplySourceSettings();
    EXPECT_EQ(engine->Settings().videoDeviceFormat, "");
}

// The stream stands still while its format list is open: a page that goes meanwhile must not
// leave it standing, or every later request would be answered empty.
TEST_F(VideoSourceTest, APageGoneWithItsFormatListOpenLeavesTheStreamRunning)
{
    Make({"SourceVideoDeviceID = pixlet-test-camera"});
    ASSERT_TRUE(ConnectedTo("Pixlet Test Camera"));
    VideoPropertyPages* pages = Page().PropertyPages();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(50, 50));
    QCoreApplication::sendEvent(Page().VideoView(), &click);
    ASSERT_TRUE(WaitUntil([&] { return MenuAction(pages->Menu(), "Stream Properties...") != nullptr; }));
    MenuAction(pages->Menu(), "Stream Properties...")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return pages->StreamDialog() && pages->StreamDialog()->isVisible(); }));
    ASSERT_TRUE(Video().PropertiesOpen());
    page.reset();
    ASSERT_TRUE(WaitUntil([&] { return !Video().PropertiesOpen(); }));
    EXPECT_EQ(Video().State(), VideoSourceEngine::ConnectionState::Connected);
    EXPECT_EQ(Video().SelectedFormat().ToSetting(), "") << "the format it had";
    engine->RequestImage(&owner, false);
    ASSERT_TRUE(WaitUntil([&] { return owner.answers.size() == 1; }));
    EXPECT_TRUE(owner.answers[0]) << "the still of a running stream";
}

TEST_F(VideoSourceTest, VideoPropertiesSlidersActOnTheCamera)
{
    Make({"SourceVideoDeviceID = pixlet-test-camera"});
    ASSERT_TRUE(ConnectedTo("Pixlet Test Camera"));
    VideoPropertyPages* pages = Page().PropertyPages();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(50, 50));
    QCoreApplication::sendEvent(Page().VideoView(), &click);
    ASSERT_TRUE(WaitUntil([&] { return MenuAction(pages->Menu(), "Video Properties...") != nullptr; }));
    MenuAction(pages->Menu(), "Video Properties...")->trigger();
    ASSERT_TRUE(pages->VideoDialog());
    QSlider* brightness = pages->VideoDialog()->Slider("BRIGHTNESS");
    ASSERT_TRUE(brightness);
    // Full brightness: the next still is white all over.
    brightness->setValue(brightness->maximum());
    ASSERT_TRUE(WaitUntil([&] {
        engine->RequestImage(&owner, false);
        QTest::qWait(150);
        if (owner.answers.empty() || !owner.answers.back())
            return false;
        const ImageFrame& frame = *owner.answers.back();
        const std::uint8_t* pixel = frame.Row(frame.Height() / 3) + 3 * (frame.Width() / 5);
        return pixel[0] > 240 && pixel[1] > 240 && pixel[2] > 240;
    }));
    // Disconnecting closes the dialog: its sliders would act on nothing.
    Item("Pixlet Test Camera")->setCheckState(Qt::Unchecked);
    EXPECT_EQ(pages->VideoDialog(), nullptr);
}

// Connected while the page was hidden behind another tab (as at start-up), then its tab
// chosen: the still picture is made again at the video control's real size, not the size it
// had before the page was first laid out.
TEST_F(VideoSourceTest, TheStillPictureFollowsTheVideoControlsSize)
{
    QTabWidget tabs;
    tabs.addTab(new QWidget, "Control");
    Make({"SourceVideoDeviceID = pixlet-test-camera"});
    tabs.addTab(page.get(), "Source");
    // The fixture owns the page: it leaves the tabs before they are destroyed, however the test ends.
    const auto release = qScopeGuard([&] { page->setParent(nullptr); });
    tabs.resize(900, 600);
    tabs.show();
    ASSERT_TRUE(ConnectedTo("Pixlet Test Camera"));
    CVideoView* view = Page().VideoView();
    ASSERT_TRUE(WaitUntil([&] { return !view->Picture().IsEmpty(); }));
    QTest::qWait(200);
    tabs.setCurrentIndex(1);
    ASSERT_TRUE(WaitUntil([&] {
        return view->width() > 200 &&
               QSize(view->Picture().Width(), view->Picture().Height()) == view->size();
    })) << "picture "
        << view->Picture().Width() << "x" << view->Picture().Height() << ", control " << view->width() << "x"
        << view->height();
}

// Detach is the last item of the picture's menu, below the camera's pages. Detached, the live
// picture streams into a window of its own at the camera's size, the page says "Video Detached",
// the window's own menu offers Attach, and closing the window gives the picture back.
TEST_F(VideoSourceTest, TheLivePictureDetachesIntoItsOwnWindowAndAttachesAgain)
{
    Make({"SourceVideoDeviceID = pixlet-test-camera"});
    page->show();
    ASSERT_TRUE(ConnectedTo("Pixlet Test Camera"));
    VideoPropertyPages* pages = Page().PropertyPages();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(50, 50));
    QCoreApplication::sendEvent(Page().VideoView(), &click);
    ASSERT_TRUE(WaitUntil([&] { return pages->Menu() && pages->Menu()->isVisible(); }));
    QList<QAction*> actions = pages->Menu()->actions();
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions.first()->text(), "Video Properties...");
    EXPECT_EQ(actions.last()->text(), "Detach");
    actions.last()->trigger();
    pages->Menu()->hide();
    QPointer<CSourceVideoDeviceFloatingWindow> window = Page().FloatingWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Pixlet Test Camera");
    EXPECT_EQ(window->size(), QSize(640, 480)) << "the camera's own size where it fits";
    EXPECT_EQ(Video().State(), VideoSourceEngine::ConnectionState::Streaming);
    EXPECT_EQ(Page().MessageText(), "Video Detached");
    EXPECT_FALSE(Page().VideoView()->isVisibleTo(page.get()));
    const int pageFrames = Page().VideoView()->LiveFramesShown();
    ASSERT_TRUE(WaitUntil([&] { return window->View()->LiveFramesShown() > 3; }))
        << "live frames in the window";
    EXPECT_EQ(window->View()->LiveFrame().Width(), 640) << "scaled for the window, not the page";
    EXPECT_EQ(Page().VideoView()->LiveFramesShown(), pageFrames);

    // The window's own menu: the pages and Attach.
    QContextMenuEvent inWindow(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(60, 60));
    QCoreApplication::sendEvent(window->View(), &inWindow);
    ASSERT_TRUE(WaitUntil([&] { return pages->Menu() && pages->Menu()->isVisible(); }));
    actions = pages->Menu()->actions();
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions.last()->text(), "Attach");
    actions.last()->trigger();
    pages->Menu()->hide();
    EXPECT_EQ(Page().FloatingWindow(), nullptr);
    EXPECT_EQ(Video().State(), VideoSourceEngine::ConnectionState::Connected);
    EXPECT_TRUE(Page().VideoView()->isVisibleTo(page.get()));
    ASSERT_TRUE(WaitUntil([&] { return Page().VideoView()->LiveFramesShown() > pageFrames + 3; }))
        << "the page has the live picture again";
    EXPECT_TRUE(WaitUntil([&] { return window.isNull(); }, 2000));

    // Unchecked, the camera goes, and a detached window with it.
    Page().DetachTo(QPoint(30, 30));
    window = Page().FloatingWindow();
    ASSERT_TRUE(window);
    Item("Pixlet Test Camera")->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(WaitUntil([&] { return window.isNull(); })) << "the window goes with the connection";
    EXPECT_EQ(Video().FloatingDisplay(), nullptr);
}

TEST(VideoPropertyMenu, WithoutTheDevicesPagesTheMenuHoldsOnlyThePagesOwnItem)
{
    QWidget parent;
    VideoPropertyPages pages(&parent, [](std::int64_t, std::int64_t, std::unique_ptr<MessagePayload>) {});
    QAction detach("Detach");
    pages.SetTrailingAction(&detach);
    pages.ShowMenuAt(QPoint(10, 10));
    ASSERT_NE(pages.Menu(), nullptr);
    ASSERT_EQ(pages.Menu()->actions().size(), 1);
    EXPECT_EQ(pages.Menu()->actions().first(), &detach);
    pages.Menu()->hide();
}

// In the camera's own window, at the camera's size, a window pixel is an image pixel: dragging the
// crop's bottom-right corner there writes the fields; with the mixer off no crop is drawn, so
// none can be dragged.
TEST_F(VideoSourceTest, TheCropIsDraggedOnTheDetachedLivePicture)
{
    Make({"SourceVideoDeviceID = pixlet-test-camera", "SourceCrop = Yes", "SourceCropOriginX = 100",
          "SourceCropOriginY = 100", "SourceCropWidth = 200", "SourceCropHeight = 100",
          "SourceVideoDeviceEnableVMRMixer = Yes"});
    page->show();
    ASSERT_TRUE(ConnectedTo("Pixlet Test Camera"));
    Page().DetachTo(QPoint(20, 20));
    CSourceVideoDeviceFloatingWindow* window = Page().FloatingWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->View()->size(), QSize(640, 480));
    CVideoView* view = window->View();
    QMouseEvent hover(QEvent::MouseMove, QPointF(300, 200), view->mapToGlobal(QPointF(300, 200)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &hover);
    EXPECT_EQ(view->cursor().shape(), Qt::SizeFDiagCursor) << "the bottom-right corner";
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(300, 200));
    QMouseEvent drag(QEvent::MouseMove, QPointF(350, 260), view->mapToGlobal(QPointF(350, 260)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &drag);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(350, 260));
    EXPECT_EQ(page->EditAt(CSourceMain::CropWidth)->text(), "250");
    EXPECT_EQ(page->EditAt(CSourceMain::CropHeight)->text(), "160");
    EXPECT_EQ(page->EditAt(CSourceMain::OriginX)->text(), "100");

    page->SetAdvancedCheckBoxes(nullptr, nullptr);
    engine->LoadSettings({"SourceType = 1", "SourceVideoDeviceID = pixlet-test-camera", "SourceCrop = Yes",
                          "SourceVideoDeviceEnableVMRMixer = No"});
    QCoreApplication::sendEvent(view, &hover);
    EXPECT_EQ(window->CropEditor()->Flags(), 0) << "no overlay without the mixer: nothing to drag";
}

TEST_F(VideoSourceTest, APageThatGoesWhileItsVideoIsDetachedTakesTheWindowWithIt)
{
    Make({"SourceVideoDeviceID = pixlet-test-camera"});
    page->show();
    ASSERT_TRUE(ConnectedTo("Pixlet Test Camera"));
    Page().DetachTo(QPoint(20, 20));
    QPointer<CSourceVideoDeviceFloatingWindow> window = Page().FloatingWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitUntil([&] { return window->View()->LiveFramesShown() > 0; }));
    page.reset();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(Video().FloatingDisplay(), nullptr);
    EXPECT_EQ(Video().State(), VideoSourceEngine::ConnectionState::Connected) << "the camera stays connected";
}

// "Add network camera...": what cannot be added is said in the dialog, which stays open; a
// camera added is listed beside the local devices (its address shown without credentials), is
// a change for Apply to store, and goes again through its item's menu.
TEST_F(VideoSourceTest, ANetworkCameraIsAddedListedStoredAndRemoved)
{
    Make({"SourceVideoDeviceID = pixlet-test-camera"});
    ASSERT_TRUE(ConnectedTo("Pixlet Test Camera"));
    int changes = 0;
    QObject::connect(page.get(), &CSourceMain::Changed, [&] { ++changes; });
    QPointer<NetworkCameraDialog> dialog = Page().OpenAddNetworkCamera();
    ASSERT_TRUE(dialog);
    dialog->NameEdit()->setText("Pixlet Test Camera 2");
    dialog->UrlEdit()->setText("rtsp://admin:hunter2@192.0.2.10:554/live");
    dialog->accept();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->TroubleText(), "Another camera has the name Pixlet Test Camera 2")
        << "local devices count: two items of one name could not be told apart";
    dialog->NameEdit()->setText("Porch");
    dialog->UrlEdit()->setText("no address");
    dialog->accept();
    EXPECT_TRUE(dialog->TroubleText().startsWith("The address is not one a camera can be reached at"));
    EXPECT_EQ(changes, 0);

    dialog->UrlEdit()->setText("rtsp://admin:hunter2@192.0.2.10:554/live");
    dialog->accept();
    EXPECT_TRUE(WaitUntil([&] { return dialog.isNull(); })) << "closed and gone";
    ASSERT_NE(Item("Porch"), nullptr);
    EXPECT_EQ(Item("Porch")->toolTip(), "rtsp://192.0.2.10:554/live");
    EXPECT_EQ(Item("Porch")->checkState(), Qt::Unchecked);
    EXPECT_EQ(Item("Pixlet Test Camera")->checkState(), Qt::Checked) << "the camera in use stays in use";
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(log.Starting("Network camera Porch added - rtsp://192.0.2.10:554/live").size(), 1);
    for (const auto& entry : log.entries)
        EXPECT_FALSE(entry.text.contains("hunter2")) << entry.text.toStdString();

    page->ApplySourceSettings();
    ASSERT_EQ(engine->Settings().networkCameras.size(), 1);
    EXPECT_EQ(engine->Settings().networkCameras[0],
              (NetworkCamera{"Porch", "rtsp://192.0.2.10:554/live", "admin", "hunter2"}));

    Video().RemoveNetworkCamera(NetworkCamera{"Porch", "", "", ""}.Path());
    EXPECT_EQ(Item("Porch"), nullptr);
    EXPECT_EQ(changes, 2);
    page->ApplySourceSettings();
    EXPECT_TRUE(engine->Settings().networkCameras.isEmpty());
}
