// The page's two colour themes; tokens.css holds the colours of each.
export type Theme = 'light' | 'dark';
