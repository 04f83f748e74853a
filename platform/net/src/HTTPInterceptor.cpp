#include "platform/HTTPInterceptor.hpp"

namespace kavori {

asio::awaitable<HTTPResponse> HTTPChainRest::proceed(HTTPRequest request) const {
  return chain_->sendFrom(next_, std::move(request));
}

asio::awaitable<HTTPResponse> HTTPInterceptorChain::send(HTTPRequest request) const {
  return sendFrom(0, std::move(request));
}

asio::awaitable<HTTPResponse> HTTPInterceptorChain::sendFrom(std::size_t index,
                                                             HTTPRequest request) const {
  if (index == interceptors_.size()) return session_.send(std::move(request));
  return interceptors_[index]->intercept(std::move(request), HTTPChainRest(this, index + 1));
}

}  // namespace kavori
