/*
 * Sizes the pane to a few lines of its font and, on a resize, returns to the end only when the end
 * was in view before the resize.
 */
#include "app/LogPane.h"

#include <QScrollBar>

namespace movrano {

namespace {

constexpr int kLeastLines = 4;

}  // namespace

LogPane::LogPane(QWidget* parent) : QPlainTextEdit(parent) {}

void LogPane::showEnd() {
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

bool LogPane::atEnd() const {
  return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

QSize LogPane::sizeHint() const {
  return minimumSizeHint();
}

QSize LogPane::minimumSizeHint() const {
  // Four lines of 15 pixels, a margin of 4 on each side and a frame of 1 on each side give 60 + 8
  // + 2 = 70 pixels.
  const int height = kLeastLines * fontMetrics().lineSpacing() +
                     static_cast<int>(2 * document()->documentMargin()) + 2 * frameWidth();
  return QPlainTextEdit::minimumSizeHint().expandedTo(QSize(0, height));
}

void LogPane::resizeEvent(QResizeEvent* event) {
  // This is read before the base resize, which changes the scroll range.
  const bool followed = atEnd();
  QPlainTextEdit::resizeEvent(event);
  if (followed) showEnd();
}

}  // namespace movrano
