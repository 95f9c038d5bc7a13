#include "LogRecorder.h"
#include "Utils/Classes/CaptureFormat.h"
#include "Utils/Classes/NetworkSource.h"
#include "sources/SourceSettings.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

TEST(SourceSettings, DefaultsAndTheExactSaveOrder)
{
    SettingsList list;
    SourceSettings::Read({}, "/data/").Write(list);
    EXPECT_EQ(list, QStringList({"SourceType = 1",
                                 "SourceFileCollectDirectory = /data/",
                                 "SourceFileCollectMask = *.jpg",
                                 "SourceFileCollectDeleteOnCollection = No",
                                 "SourceFileCollectDirectoryMonitorErrorRetryTimeout = 60000",
                                 "SourceFileCollectCollectDelay = 0",
                                 "SourceFileCollectDeleteDelay = 0",
                                 "SourceVideoDeviceID = ",
                                 "SourceVideoDeviceLowCPU = No",
                                 "SourceVideoDeviceLowCPUInterframeDelay = 1000",
                                 "SourceVideoDeviceEnableVMRMixer = Yes",
                                 "SourceVideoDeviceUseVMR9 = Yes",
                                 "SourceResize = No",
                                 "SourceResizeWidth = 800",
                                 "SourceResizeHeight = 600",
                                 "SourceCrop = No",
                                 "SourceCropOriginX = 100",
                                 "SourceCropOriginY = 100",
                                 "SourceCropWidth = 320",
                                 "SourceCropHeight = 240",
                                 "SourceCropHatchStyle = HatchStyleBackwardDiagonal",
                                 "SourceVideoDeviceFormat = ",
                                 "SourceNetworkCameraTimeout = 10000",
                                 "SourceNetworkCameraCount = 0",
                                 ""}));
}

TEST(SourceSettings, RoundTripAndOddValues)
{
    SourceSettings odd = SourceSettings::Defaults("/d/");
    odd.sourceType = 7;
    odd.fileCollectDirectory = QString::fromUtf8("/srv/Kamera Süd/");
    odd.fileCollectMask = "IMG_*.JPEG";
    odd.fileCollectDeleteOnCollection = true;
    odd.fileCollectCollectDelayMs = SourceSettings::MaxCollectDelayMs;
    odd.videoDeviceId = "/dev/v4l/by-id/usb-cam-video-index0";
    odd.cropOriginX = -9999;
    odd.cropWidth = 0;
    odd.resizeWidth = SourceSettings::MaxResizeSide;
    odd.cropHatchStyle = 52;
    odd.videoDeviceFormat = "NV12 1280x720 30000/1001";
    SettingsList list;
    odd.Write(list);
    EXPECT_EQ(SourceSettings::Read(list, "/elsewhere/"), odd);

    const SourceSettings unknownHatch = SourceSettings::Read(
        {"SourceCropHatchStyle = Plaid", "SourceCropHatchStyle = HatchStylePlaid"}, "/d/");
    EXPECT_EQ(unknownHatch.cropHatchStyle, 3) << "the first line wins; an unknown name reads as 3";
    SourceSettings zero = SourceSettings::Defaults("/d/");
    zero.cropHatchStyle = 0;
    list.clear();
    zero.Write(list);
    EXPECT_TRUE(list.contains("SourceCropHatchStyle = HatchStyleBackwardDiagonal"));
}

TEST(SourceSettings, NumbersFromADamagedFileAreBoundedAndSaid)
{
    LogRecorder log;
    const SourceSettings read = SourceSettings::Read(
        {"SourceResizeWidth = 0", "SourceResizeHeight = 100000", "SourceCropOriginX = -99999999999",
         "SourceCropWidth = -1", "SourceFileCollectCollectDelay = 86400000",
         "SourceFileCollectDirectoryMonitorErrorRetryTimeout = -1",
         "SourceVideoDeviceLowCPUInterframeDelay = 99999999"},
        "/d/");
    EXPECT_EQ(read.resizeWidth, 1);
    EXPECT_EQ(read.resizeHeight, SourceSettings::MaxResizeSide);
    EXPECT_EQ(read.cropOriginX, -SourceSettings::MaxCropOrigin);
    EXPECT_EQ(read.cropWidth, 0);
    EXPECT_EQ(read.fileCollectCollectDelayMs, SourceSettings::MaxCollectDelayMs);
    EXPECT_EQ(read.fileCollectDirectoryMonitorErrorRetryTimeoutMs, SourceSettings::MinRetryMs);
    EXPECT_EQ(read.videoDeviceLowCpuInterframeDelayMs, SourceSettings::MaxInterframeDelayMs);
    QCoreApplication::sendPostedEvents(&log);
    EXPECT_EQ(log.entries.size(), 7u) << "one line for each value not taken";
    EXPECT_EQ(log.Starting("Settings - SourceResizeHeight = 100000 is out of range (1 to 8192) - using 8192")
                  .size(),
              1);
}

// The stored format reads back exactly; anything a hand or another program made of it reads as
// the device's default rather than as a format no camera offers.
TEST(CaptureFormatSetting, RoundTripAndGarbage)
{
    const CaptureFormat ntsc{"NV12", QSize(1280, 720), 30000, 1001};
    EXPECT_EQ(ntsc.ToSetting(), "NV12 1280x720 30000/1001");
    EXPECT_EQ(CaptureFormat::FromSetting(ntsc.ToSetting()), ntsc);
    EXPECT_EQ(ntsc.Text(), "1280 x 720, 29.97 fps, NV12");
    EXPECT_EQ(CaptureFormat::FromSetting("  YUY2 640x480 30/1 "),
              (CaptureFormat{"YUY2", QSize(640, 480), 30, 1}));
    for (const char* garbage : {"", "YUY2", "YUY2 640x480", "YUY2 0x480 30/1", "YUY2 640x480 0/1",
                                "YUY2 640x480 30/0", "YUY2 640x480 30/1 extra", "YU Y2 640x480 30/1",
                                "YUY2 -640x480 30/1", "YUY2 640x480 99999999999/1", "\xff 640x480 30/1"})
        EXPECT_TRUE(CaptureFormat::FromSetting(QString::fromLatin1(garbage)).IsEmpty()) << garbage;
    EXPECT_EQ(CaptureFormat().ToSetting(), "");
}

// Network cameras read back as written; the password is stored scrambled, never as typed.
TEST(NetworkCameraSettings, RoundTripWithTheirPasswordsScrambled)
{
    SourceSettings settings = SourceSettings::Defaults("/d/");
    settings.networkCameraTimeoutMs = 4000;
    settings.networkCameras = {{"Porch", "rtsp://10.0.0.7:554/stream1", "admin", "s3cret pass=word"},
                               {QString::fromUtf8("Garten Süd"), "http://cam.local/video.mjpg", "", ""}};
    SettingsList list;
    settings.Write(list);
    EXPECT_EQ(SourceSettings::Read(list, "/d/"), settings);
    EXPECT_TRUE(list.contains("SourceNetworkCameraCount = 2"));
    EXPECT_TRUE(list.contains("SourceNetworkCamera1URL = rtsp://10.0.0.7:554/stream1"));
    for (const QString& line : list)
        EXPECT_FALSE(line.contains("s3cret")) << line.toStdString();
}

// A file edited by hand or damaged: the count is bounded, a camera that cannot be taken is left
// out with a line saying why, and the rest are kept. Credentials in the address move out of it.
TEST(NetworkCameraSettings, DamagedEntriesAreLeftOutAndSaid)
{
    LogRecorder log;
    const SourceSettings read = SourceSettings::Read(
        {"SourceNetworkCameraCount = 100000", "SourceNetworkCameraTimeout = 5",
         "SourceNetworkCamera1Name = Porch", "SourceNetworkCamera1URL = not an address",
         "SourceNetworkCamera2Name = Gate", "SourceNetworkCamera2URL = rtsp://bob:pw%40x@10.0.0.8/live",
         "SourceNetworkCamera3Name = gate", "SourceNetworkCamera3URL = rtsp://10.0.0.9/live",
         "SourceNetworkCamera4Name = ", "SourceNetworkCamera4URL = rtsp://10.0.0.9/live",
         "SourceNetworkCamera5Name = Long", "SourceNetworkCamera5URL = rtsp://h/" + QString(3000, 'a')},
        "/d/");
    EXPECT_EQ(read.networkCameraTimeoutMs, SourceSettings::MinNetworkTimeoutMs);
    ASSERT_EQ(read.networkCameras.size(), 1);
    EXPECT_EQ(read.networkCameras[0], (NetworkCamera{"Gate", "rtsp://10.0.0.8/live", "bob", "pw@x"}));
    QCoreApplication::sendPostedEvents(&log);
    EXPECT_EQ(log.Starting("Settings - network camera 1 left out - The address is not one").size(), 1);
    EXPECT_EQ(log.Starting("Settings - network camera 3 left out - Another camera has the name gate").size(),
              1);
    EXPECT_EQ(log.Starting("Settings - network camera 4 left out - The camera needs a name").size(), 1);
    EXPECT_EQ(
        log.Starting("Settings - network camera 5 left out - The address, user name or password is too long")
            .size(),
        1);
    EXPECT_EQ(log.Starting("Settings - SourceNetworkCameraCount = 100000 is out of range").size(), 1);
}

TEST(NetworkCameraSettings, AddressesAreShownWithoutCredentials)
{
    EXPECT_EQ(NetworkSource::ShownUrl("rtsp://admin:secret@10.0.0.7:554/s1"), "rtsp://10.0.0.7:554/s1");
    EXPECT_EQ(NetworkSource::ShownUrl("http://cam/video.cgi?user=admin&pwd=secret"),
              "http://cam/video.cgi?...");
    EXPECT_EQ(NetworkSource::ShownUrl("rtsp://10.0.0.7/live"), "rtsp://10.0.0.7/live");
    EXPECT_TRUE(NetworkCamera::IsNetworkPath(NetworkCamera{"Porch", "", "", ""}.Path()));
    EXPECT_FALSE(NetworkCamera::IsNetworkPath("/dev/video0"));
    // A user name typed into its field wins over one left in the address; the address loses both.
    const NetworkCamera typed =
        NetworkCamera{" Porch ", " rtsp://old:pw@h/s ", "new", "fresh"}.WithCredentialsApart();
    EXPECT_EQ(typed, (NetworkCamera{"Porch", "rtsp://h/s", "new", "fresh"}));
}
