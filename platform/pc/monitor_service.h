// When CORVANE_MONITOR names a file, the monitor writes what the card shows
// there: on SIGUSR1, at exit, and when the card leaves a graphics mode (its
// last frame).  The file holds graphics pictures only; the text screen goes
// to a second file beside it (MonitorTextPicturePath), so the last graphics
// frame is kept after the program has switched back to text mode.
#pragma once
#include <string>

class VideoCard;

// Starts the service for the card (once; later calls do nothing).  Without
// the environment variable nothing is started.
void StartMonitorService(VideoCard &card);
// Writes the picture now (graphics to the file, text to the second file);
// false when the service is not running or the file cannot be written.
bool CaptureMonitorPicture();
// The second file for a picture file: "monitor.png" gives "monitor-text.png".
std::string MonitorTextPicturePath(const std::string &picturePath);
