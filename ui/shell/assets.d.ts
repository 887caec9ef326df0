// Pictures imported by the frame: the build gives their served address.
declare module "*.png" {
  const src: string;
  export default src;
}
declare module "*.css";
