#pragma once

#include <QString>
#include <QStringList>

// Encodes a generated clip with the ffmpeg command: each source is a lavfi graph
// ("testsrc2=s=640x360:r=30:d=20"), `codec` the output arguments. False when ffmpeg failed.
bool makeClip(const QString& path, const QStringList& sources, const QStringList& codec);
