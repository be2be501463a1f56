// The movie-frame grabber's factory.
#include "platform/media/movie_frame_grabber.h"

CMovieTextureRenderer* OpenMoviePlayer(const char* /*path*/) { return new CMovieTextureRenderer(); }
