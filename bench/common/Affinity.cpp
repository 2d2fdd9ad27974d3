/*
 * Turns two readings of the machine into text: the cores this process may run on, from its
 * scheduler affinity mask, and the load averages, from /proc/loadavg. The two functions share no
 * state, and each reads its source afresh when called.
 */
#include "Affinity.h"

#include <QFile>
#include <QStringList>
#include <sched.h>
#include <unistd.h>

QString affinityLine() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    // Runs of cores as "0-3,6".
    QStringList runs;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &set))
            continue;
        // Extends the run while the next core is also in the mask, then moves cpu to its end. With
        // cores 0, 1, 2, 3 and 6, last stops at 3 and "0-3" is added; the loop goes on at 4, and 6
        // is added alone.
        int last = cpu;
        while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set))
            ++last;
        runs.append(last == cpu ? QString::number(cpu)
                                : QStringLiteral("%1-%2").arg(cpu).arg(last));
        cpu = last;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return QStringLiteral("cores %1 (%2 of %3 online%4)")
        .arg(runs.join(QLatin1Char(',')))
        .arg(CPU_COUNT(&set))
        .arg(online)
        .arg(CPU_COUNT(&set) == online ? QStringLiteral(", all of them") : QString());
}

QString loadLine() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("load unknown");
    // value() gives an empty array for a field that is not there, so a short read leaves blanks
    // and no index runs out of range.
    const QList<QByteArray> fields = file.readAll().split(' ');
    return QStringLiteral("load %1 %2 %3")
        .arg(QString::fromLatin1(fields.value(0)), QString::fromLatin1(fields.value(1)),
             QString::fromLatin1(fields.value(2)));
}
