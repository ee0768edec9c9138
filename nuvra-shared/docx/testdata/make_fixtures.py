"""Writes the Word fixtures of the importer's tests with python-docx (Debian's python3-docx).
Run with /usr/bin/python3 from this folder; the files it writes are committed beside it.
libreoffice-resaved.docx is the shared python-docx report saved again by LibreOffice:
  soffice --headless --convert-to "docx:MS Word 2007 XML" --outdir out report-python-docx.docx
(its caption style is "Caption1", named "caption")."""
import docx
from docx.enum.text import WD_BREAK
from docx.shared import Inches

d = docx.Document()
# Explicit off values in runs: bold off inside a heading, underline off.
h = d.add_heading("", level=1)
h.add_run("Título ")
r = h.add_run("sin negrita"); r.bold = False
p = d.add_paragraph()
r = p.add_run("subrayado apagado"); r.underline = False
# Tab stops defined on the paragraph, one real tab in the text.
p = d.add_paragraph()
p.paragraph_format.tab_stops.add_tab_stop(Inches(1))
p.paragraph_format.tab_stops.add_tab_stop(Inches(2))
p.add_run("a\tb")
# Text on both sides of a page break inside one paragraph.
p = d.add_paragraph("uno")
p.add_run().add_break(WD_BREAK.PAGE)
p.add_run("dos")
d.save("writer-cases.docx")
