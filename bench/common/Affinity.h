#pragma once

#include <QString>

// Which cores this process may run on, and whether that is every online core.
QString affinityLine();
// The machine's load averages over 1, 5 and 15 minutes: how busy other work kept it.
QString loadLine();
