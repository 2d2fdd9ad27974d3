#pragma once

#include <QStringList>

// Gives each caption of one menu its access letter: item by item, the first digit or letter
// A-Z (case ignored) not yet taken by an earlier item, marked with '&'.
QStringList withAccessLetters(const QStringList& captions);
