#include "engines/image/face_blur.h"

#include "core/error.h"

namespace ruvo
{

std::vector<FacePrior> face_priors()
{
    return {};
}

std::vector<FaceBox> decode_faces(const std::vector<FacePrior>&, const std::vector<float>&, const std::vector<float>&)
{
    return {};
}

Picture blur_faces(FaceDetector&, Picture)
{
    throw EngineError::message(std::string(kFaceBlurFailed) + "not written yet");
}

} // namespace ruvo
