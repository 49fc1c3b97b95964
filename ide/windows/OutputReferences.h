// The places in a program's output that name a file and a line: PHP's
// errors and stack traces, PHPUnit's failures, composer's and other tools'
// "path:line" messages. The Output window underlines them and opens them on
// a double-click.
//
// Recognised, in this order of preference, on one line:
//   "... in /path/file.php on line 12"      PHP's errors and warnings
//   "#3 /path/file.php(45): f()"            PHP's stack traces
//   "/path/file.php:23" (":23:7" too)       PHPUnit, linters, most tools
// A path is absolute, or relative (taken from the folder the program ran
// in); it holds no blanks, and it names a file with an extension or a "/"
// so that times ("12:30") and addresses ("localhost:8080") are no
// references. Lines count from 1.
#pragma once

#include <QList>
#include <QString>

struct TOutputReference {
  int Start = 0;   // where the path begins in the text of the line
  int Length = 0;  // of the whole reference (path and line)
  QString Path;    // as written
  int Line = 0;    // 1-based
  friend bool operator==(const TOutputReference&, const TOutputReference&) = default;
};

// The references of one line of output, left to right, none overlapping.
QList<TOutputReference> FindOutputReferences(const QString& line);

// The path of a reference made absolute against the folder the program ran
// in (unchanged when it is absolute already or no folder is known).
QString ResolvedReferencePath(const QString& path, const QString& folder);
