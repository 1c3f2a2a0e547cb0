#pragma once
// The log pane: a text pane that keeps a few lines as its least height and
// follows new lines while its end is in view, also across a resize of the
// window (a maximize and restore leaves its end where it was).
#include <QPlainTextEdit>

namespace movrano {

class LogPane final : public QPlainTextEdit {
 public:
  explicit LogPane(QWidget* parent = nullptr);

  // Brings the last line into view; new lines are followed from there.
  void showEnd();

  // A few lines: the fields above give way before the pane does.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool atEnd() const;
};

}  // namespace movrano
