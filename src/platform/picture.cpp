// Picture loading: filled in with the texture window.
