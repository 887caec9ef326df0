// The update client: its store and its three views, in one import.
export * from "./updateStore";
export * from "./UpdateBanner";
export * from "./UpdateToast";
export * from "./UpdateDialog";
