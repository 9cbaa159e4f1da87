// The reference for the display's start: a minimal ncurses program that paints one 80 x 25
// screen of text in colour, holds it for a moment (so that its frame stands alone in its
// output) and ends.
#include <curses.h>

#include <clocale>

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  start_color();
  init_pair(1, COLOR_WHITE, COLOR_BLUE);
  for (int Row = 0; Row < 25; ++Row) {
    for (int Column = 0; Column < 80; ++Column) {
      mvaddch(Row, Column, static_cast<chtype>('A' + (Row + Column) % 26) | COLOR_PAIR(1));
    }
  }
  refresh();
  napms(200);
  endwin();
  return 0;
}
