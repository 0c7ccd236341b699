// When CORVANE_MONITOR names a file, the monitor writes what the card shows
// there on SIGUSR1 and at exit.
#pragma once

class VideoCard;

// Starts the service for the card (once; later calls do nothing).  Without
// the environment variable nothing is started.
void StartMonitorService(const VideoCard &card);
// Writes the picture now; false when the service is not running or the
// file cannot be written.
bool CaptureMonitorPicture();
