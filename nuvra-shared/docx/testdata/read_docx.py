"""Reads a Word package with independent readers and prints a JSON summary.

Every XML part must parse; python-docx must open the package. Used by the
docx writer tests."""
import json
import sys
import zipfile
import xml.dom.minidom

import docx

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"


def main(path):
    z = zipfile.ZipFile(path)
    if z.testzip() is not None:
        raise SystemExit("bad CRC")
    entries = []
    for info in z.infolist():
        entries.append({"name": info.filename, "method": info.compress_type, "date": list(info.date_time)})
        if info.filename.endswith((".xml", ".rels")):
            xml.dom.minidom.parseString(z.read(info))
    d = docx.Document(path)
    tables = []
    for t in d.tables:
        rows = []
        for tr in t._tbl.tr_lst:
            rows.append(["".join(x.text or "" for x in tc.iter(W + "t")) for tc in tr.tc_lst])
        tables.append(rows)
    sections = []
    for s in d.sections:
        sections.append({
            "width": s.page_width, "height": s.page_height, "orientation": int(s.orientation),
            "top": s.top_margin, "left": s.left_margin,
            "header": [p.text for p in s.header.paragraphs] if not s.header.is_linked_to_previous else None,
            "footer": [p.text for p in s.footer.paragraphs] if not s.footer.is_linked_to_previous else None,
        })
    out = {
        "entries": entries,
        "paragraphs": [{"style": p.style.name, "text": p.text} for p in d.paragraphs],
        "tables": tables,
        "sections": sections,
        "inlineShapes": [[s.width, s.height] for s in d.inline_shapes],
        "core": {"title": d.core_properties.title, "creator": d.core_properties.author},
        "styles": sorted(s.name for s in d.styles),
    }
    print(json.dumps(out))


if __name__ == "__main__":
    main(sys.argv[1])
