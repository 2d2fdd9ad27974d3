#pragma once

#include <QString>

// Which cores this process may run on, and whether that is every online core.
QString affinityLine();
