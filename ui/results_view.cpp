#include "ui/results_view.h"

#include "ui/app.h"

namespace imagotwin {

// The list, thumbnails and commands arrive with the results view; until
// then view 1 shows the result's summary only.
void SetUpResultsView(App&) {}
void RelabelResultsView(App&) {}
void ShowSearchResult(App& app, std::unique_ptr<SearchOutcome> outcome) {
    app.shown = std::move(outcome);
    ShowView(app, ViewId::Results);
}
bool OnResultsCommand(App& app, int id, int) {
    if (id != 200) return false;
    ShowView(app, ViewId::Start);
    return true;
}
bool OnResultsNotify(App&, const NMHDR&, LRESULT&) { return false; }
void OnThumbnailReady(App&, LPARAM) {}
void SaveResultColumnWidths(App&) {}
void StopThumbnailWorkers(App&) {}

}  // namespace imagotwin
