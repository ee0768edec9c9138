#!/usr/bin/env python3
"""Prints what openpyxl reads from a workbook, as JSON: sheets, the active
sheet, calculation settings, and per cell its value, type and formatting."""
import json
import sys

import openpyxl


def color(c):
    if c is None or c.type != "rgb":
        return None
    return c.rgb


def side(s):
    if s is None or s.style is None:
        return None
    return {"style": s.style, "color": color(s.color)}


def main(path):
    wb = openpyxl.load_workbook(path)
    out = {
        "sheets": wb.sheetnames,
        "active": wb.sheetnames.index(wb.active.title),
        "calc": {
            "calcMode": wb.calculation.calcMode,
            "fullCalcOnLoad": wb.calculation.fullCalcOnLoad,
            "forceFullCalc": wb.calculation.forceFullCalc,
        },
        "data": {},
    }
    for ws in wb.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for c in row:
                entry = {"value": c.value, "type": c.data_type}
                if c.has_style:
                    f = c.font
                    entry["font"] = {"b": bool(f.b), "i": bool(f.i), "u": f.u, "color": color(f.color)}
                    entry["fill"] = c.fill.fgColor.rgb if c.fill.fill_type == "solid" else None
                    entry["numberFormat"] = c.number_format
                    entry["align"] = c.alignment.horizontal
                    entry["border"] = {k: side(getattr(c.border, k)) for k in ("top", "right", "bottom", "left")}
                cells[c.coordinate] = entry
        out["data"][ws.title] = {
            "cells": cells,
            "widths": {k: v.width for k, v in ws.column_dimensions.items() if v.customWidth},
            "heights": {str(k): v.height for k, v in ws.row_dimensions.items() if v.height is not None},
        }
    json.dump(out, sys.stdout, ensure_ascii=False, default=str)


if __name__ == "__main__":
    main(sys.argv[1])
