// statplot's banner, argument check and the outer frame of the evaluation.
#include "statplot/statplot.h"

#include <string>

#include "hpgl/hpgl.h"
#include "platform/console/console.h"
#include "platform/files/file_system.h"
#include "platform/files/text_file.h"
#include "platform/text.h"
#include "statplot/page_layout.h"
#include "statplot/statistics_file.h"

namespace statplot {
namespace {

void PrintBanner() {
  platform::WriteLine();
  platform::WriteLine("Grafische Auswertung der VANDO-Statistikdaten");
  platform::WriteLine("Ausgabe in Datei, HPGL-Format");
  platform::WriteLine("Version 1.05   (c) 1996 VANDO-Gruppe");
}

// Names the plot file must not have. Longer names than a text holds would have to be cut,
// and a cut name is another file; the statistics file itself would be emptied before it is
// read. Both are treated as a plot file that cannot be created.
bool IsForbiddenPlotFile(const std::string& name) {
  return name.size() > platform::kMaxTextLength ||
         platform::Files().SameFile(name, std::string(kStatisticsFileName));
}

}  // namespace

int RunProgram(std::span<const std::string_view> arguments) {
  PrintBanner();
  if (arguments.size() != 1) {
    platform::WriteLine(platform::Cp437("Dateiname benötigt!"));
    return kUsageError;
  }
  return EvaluateStatistics(arguments[0]);
}

int EvaluateStatistics(std::string_view plot_file_name) {
  const std::string name(plot_file_name);
  bool created = false;
  if (!IsForbiddenPlotFile(name)) {
    hpgl::PlotFile.Assign(name);
    // An existing plot file is emptied only when the plot begins: a run that fails before
    // then leaves last time's plot as it was.
    hpgl::PlotFile.Rewrite(platform::Emptying::kLater);
    created = hpgl::PlotFile.TakeStatus() == 0;
  }
  if (!created) {
    platform::Write("FEHLER beim Schreiben in die Datei ");
    platform::WriteHost(name);
    platform::LineEnd();
    return kFailed;
  }
  platform::Write("Schreibe in Datei ");
  platform::WriteHost(name);
  platform::LineEnd();

  MarkerCount = 0;
  const bool plotted = CountAndPlotStatistics();

  // Ends the progress row after a plot, or leaves an empty line after a message.
  platform::LineEnd();
  hpgl::PlotFile.Close();
  platform::CheckIo(hpgl::PlotFile, "Close");
  return plotted ? kPlotted : kFailed;
}

}  // namespace statplot
