/* The C peer of the workbook figure (bench/bridge_stdio_compare.py): the same
 * 100,000 cells as the bench's native workbook, written with libxlsxwriter.
 * Even rows bold on a blue fill, column A in currency, column J a formula,
 * a thin line between the rows of the first hundred.
 * Usage: xlsx_peer OUT.xlsx */
#include <stdio.h>
#include <xlsxwriter.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: xlsx_peer OUT.xlsx\n");
    return 2;
  }
  lxw_workbook* wb = workbook_new(argv[1]);
  if (!wb) return 1;
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Datos");
  /* One format per combination: [bold and fill][currency][line above]. */
  lxw_format* formats[2][2][2];
  for (int b = 0; b < 2; ++b)
    for (int c = 0; c < 2; ++c)
      for (int t = 0; t < 2; ++t) {
        lxw_format* f = workbook_add_format(wb);
        if (b) {
          format_set_bold(f);
          format_set_font_color(f, 0x172033);
          format_set_pattern(f, LXW_PATTERN_SOLID);
          format_set_bg_color(f, 0x1E90FF);
        }
        if (c) format_set_num_format(f, "$#,##0.00");
        if (t) format_set_top(f, LXW_BORDER_THIN);
        formats[b][c][t] = f;
      }
  char text[64];
  for (int r = 0; r < 10000; ++r) {
    for (int c = 0; c < 10; ++c) {
      lxw_format* f = formats[r % 2 == 0][c == 0][r > 0 && r < 100];
      if (r % 2 != 0 && c != 0 && !(r > 0 && r < 100)) f = NULL;
      if (c == 9) {
        snprintf(text, sizeof text, "=SUM(A%d:C%d)", r + 1, r + 1);
        worksheet_write_formula(ws, (lxw_row_t)r, (lxw_col_t)c, text, f);
      } else if (c % 3 == 0) {
        worksheet_write_number(ws, (lxw_row_t)r, (lxw_col_t)c, r * 10 + c + 0.5, f);
      } else {
        snprintf(text, sizeof text, "texto %d %d", r, c);
        worksheet_write_string(ws, (lxw_row_t)r, (lxw_col_t)c, text, f);
      }
    }
  }
  return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}
