// The help chapters are Markdown files imported as text.
declare module "*.md?raw" {
  const text: string;
  export default text;
}
