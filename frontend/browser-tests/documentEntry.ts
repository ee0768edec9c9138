// Test entry: exposes the document modules to the page under test.
import * as layoutModel from '../src/document/layoutModel';
import * as nativeDocument from '../src/document/nativeDocument';
import * as printHtml from '../src/document/printHtml';

(window as unknown as { nuvraTest: unknown }).nuvraTest = { layoutModel, nativeDocument, printHtml };
