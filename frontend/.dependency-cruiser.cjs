// The page's floors, bottom up. An import (a type-only one too) may go to its
// own folder or to a lower floor; folders on one floor never import each other.
const FLOORS = [
  ['platform'],
  ['document'],
  ['ui'],
  ['editor', 'pdf', 'spreadsheet', 'diagram'],
  ['slides', 'study'],
  ['assistant'],
  ['workspace'],
  ['shell'],
];

const folders = (list) => `^src/(${list.join('|')})/`;

const forbidden = FLOORS.flatMap((floor, level) =>
  floor.map((folder) => ({
    name: `floors-${folder}`,
    comment: `${folder}/ may import only its own folder and the floors below it`,
    severity: 'error',
    from: { path: folders([folder]) },
    to: {
      path: [folders([...floor.filter((f) => f !== folder), ...FLOORS.slice(level + 1).flat()]), '^src/[^/]+$'],
    },
  })),
);

/** @type {import('dependency-cruiser').IConfiguration} */
module.exports = {
  forbidden: [
    ...forbidden,
    {
      name: 'floors-known',
      comment: 'every folder of src/ has a floor: add a new one to the table above',
      severity: 'error',
      from: { path: '^src/[^/]+/', pathNot: folders(FLOORS.flat()) },
      to: {},
    },
  ],
  options: {
    includeOnly: '^src/',
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.json' },
    enhancedResolveOptions: { extensions: ['.ts', '.tsx', '.js', '.css'] },
  },
};
